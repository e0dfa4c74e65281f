// The full listings of the directories read during one scan, kept compactly so that a later
// search of the same directory is answered from them, filtered by its mask and attribute
// exactly as a fresh read would filter: same entries in the same order, "." and ".." matched
// like every other name.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/dos_listing.h"

namespace talveno {

class ListingSnapshot {
 public:
  // One entry in 24 bytes: DOS names are at most 12 characters, sizes below 2^48.
  struct Entry {
    char name[12];
    std::uint8_t nameLen;
    std::uint8_t attr;
    std::uint16_t date;
    std::uint16_t time;
    std::uint16_t sizeHigh;
    std::uint32_t sizeLow;
    std::string_view Name() const { return {name, nameLen}; }
    std::uint64_t Size() const { return (std::uint64_t(sizeHigh) << 32) | sizeLow; }
  };
  static_assert(sizeof(Entry) == 24);
  // Where the entries of one directory are.
  struct Span {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  // Keeps the full listing of directory `key` (a small number naming it). False, keeping
  // nothing, when an entry does not fit the record or the key is kept already.
  bool Put(std::uint32_t key, const std::vector<ListedEntry>& entries);
  // The entries of directory `key`; false when it is not kept.
  bool Find(std::uint32_t key, Span& span) const;
  const Entry& At(std::uint32_t i) const { return entries_[i]; }
  std::size_t Directories() const { return kept_; }

 private:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
  std::deque<Entry> entries_;    // grows without moving what it holds
  std::vector<Span> dirs_;       // by key; first == kAbsent where nothing is kept
  std::size_t kept_ = 0;
};

}  // namespace talveno
