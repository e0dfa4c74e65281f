// A first-in first-out queue of texts, each with a number, that keeps of each text only what
// differs from the one queued before it: the length of the start the two share and the rest.
// The oldest text is kept whole for looking at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

namespace talveno {

class TextQueue {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // The oldest text and its number; only when not empty.
  std::string_view FrontText() const { return front_; }
  std::uint32_t FrontNumber() const { return entries_.front().number; }

  void Push(std::string_view text, std::uint32_t number) {
    const std::size_t shared = SharedStart(text, back_);
    entries_.push_back(Entry{number, static_cast<std::uint32_t>(shared),
                             static_cast<std::uint32_t>(text.size() - shared)});
    rest_.append(text.substr(shared));
    back_.assign(text);
    if (entries_.size() == 1) {
      front_.assign(text);
      head_ = rest_.size();
    }
  }
  // Drops the oldest text; the next one is made whole from it.
  void Pop() {
    entries_.pop_front();
    if (entries_.empty()) {
      Clear();
      return;
    }
    const Entry& next = entries_.front();
    front_.resize(next.shared);
    front_.append(rest_, head_, next.rest);
    head_ += next.rest;
    // The bytes before the oldest's rest are let go once they are most of the buffer.
    if (head_ > 4096 && head_ * 2 > rest_.size()) {
      rest_.erase(0, head_);
      head_ = 0;
    }
  }
  // Empties the queue and gives its memory back.
  void Clear() {
    std::deque<Entry>().swap(entries_);
    std::string().swap(rest_);
    std::string().swap(front_);
    std::string().swap(back_);
    head_ = 0;
  }

 private:
  // How many bytes `a` and `b` have in common at their start, compared eight at a time.
  static std::size_t SharedStart(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t n = 0;
    for (std::uint64_t x, y; n + 8 <= most; n += 8) {
      std::memcpy(&x, a.data() + n, 8);
      std::memcpy(&y, b.data() + n, 8);
      if (x != y) break;
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
  }
  struct Entry {
    std::uint32_t number;
    std::uint32_t shared;  // bytes at the start the text has in common with the one before
    std::uint32_t rest;    // bytes after those, in rest_
  };
  std::deque<Entry> entries_;
  std::string rest_;   // the rests of the texts after the oldest, one after the other from head_
  std::size_t head_ = 0;
  std::string front_;  // the oldest text, whole
  std::string back_;   // the newest text, whole
};

}  // namespace talveno
