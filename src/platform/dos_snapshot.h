// The full listings of the directories read during one scan, kept compactly so that a later
// search of the same directory is answered from them, filtered by its mask and attribute
// exactly as a fresh read would filter: same entries in the same order, "." and ".." matched
// like every other name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dos_listing.h"

namespace talveno {

class ListingSnapshot {
 public:
  using Entry = CompactEntry;
  // The entries of one directory, side by side.
  struct Span {
    const Entry* first = nullptr;
    std::uint32_t count = 0;
  };

  // Keeps the full listing of directory `key` (a small number naming it). False, keeping
  // nothing, when an entry does not fit the record or the key is kept already.
  bool Put(std::uint32_t key, const std::vector<ListedEntry>& entries);
  // The same for a listing in records.
  bool Put(std::uint32_t key, const std::vector<Entry>& records);
  // The entries of directory `key`; false when it is not kept.
  bool Find(std::uint32_t key, Span& span) const {
    if (key >= dirs_.size() || !dirs_[key].kept) return false;
    span = Span{dirs_[key].first, dirs_[key].count};
    return true;
  }

 private:
  // Entries are kept side by side in large blocks that never move (one block for a directory
  // larger than a block), which holds them in less memory than one allocation per directory.
  // A block is large enough for the C library to map it apart from the heap, where it
  // would leave holes among the small allocations of a scan.
  static constexpr std::size_t kBlock = 8192;
  struct Dir {
    const Entry* first = nullptr;
    std::uint32_t count = 0;
    bool kept = false;
  };
  // Room for `n` entries of key `key`; null when the key cannot be kept.
  Entry* Room(std::uint32_t key, std::size_t n);

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t used_ = 0, room_ = 0;  // entries used / available in blocks_.back()
  std::vector<Dir> dirs_;            // by key
};

}  // namespace talveno
