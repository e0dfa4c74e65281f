// Texts kept by increasing key and let go from the oldest: the paths of the directories whose
// sub-directories a walk in breadth-first order reaches later. Host-neutral; every folder may
// include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talveno {

class KeptTexts {
 public:
  // The text kept with `key`; false when there is none. The texts of keys below `key` go:
  // the keys asked for never decrease.
  bool Find(std::int64_t key, std::string_view& text) {
    while (head_ < kept_.size() && kept_[head_].key < key) ++head_;
    if (head_ == kept_.size() || kept_[head_].key != key) return false;
    const Kept& k = kept_[head_];
    text = std::string_view(texts_).substr(k.begin - dropped_, k.length);
    return true;
  }
  // Keeps `text` with `key`, above every key kept before.
  void Keep(std::int64_t key, std::string_view text) {
    if (head_ > 64 && head_ * 2 > kept_.size()) {  // the storage of the texts let go is reused
      const std::size_t from =
          head_ < kept_.size() ? kept_[head_].begin - dropped_ : texts_.size();
      texts_.erase(0, from);
      dropped_ += from;
      kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    kept_.push_back(Kept{key, dropped_ + texts_.size(), text.size()});
    texts_.append(text);
  }
  void Clear() {
    texts_.clear();
    kept_.clear();
    dropped_ = head_ = 0;
  }

 private:
  struct Kept {
    std::int64_t key;
    std::size_t begin, length;  // where the text begins, counting the bytes let go before
  };
  std::string texts_;
  std::size_t dropped_ = 0;
  std::vector<Kept> kept_;
  std::size_t head_ = 0;  // kept_ before this are let go
};

}  // namespace talveno
