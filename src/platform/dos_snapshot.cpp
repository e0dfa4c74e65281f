#include "platform/dos_snapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace talveno {

ListingSnapshot::Entry* ListingSnapshot::Room(std::uint32_t key, std::size_t n) {
  if (key == std::numeric_limits<std::uint32_t>::max()) return nullptr;
  if (key < dirs_.size() && dirs_[key].kept) return nullptr;
  if (n > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  if (key >= dirs_.size())
    dirs_.resize(std::max<std::size_t>(std::size_t(key) + 1, dirs_.size() * 3 / 2));
  static Entry none;  // where an empty listing points
  Entry* at = &none;
  if (n > 0) {
    if (room_ - used_ < n) {
      const std::size_t size = std::max(n, kBlock);
      blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(size));
      used_ = 0;
      room_ = size;
    }
    at = blocks_.back().get() + used_;
    used_ += n;
  }
  dirs_[key] = Dir{at, static_cast<std::uint32_t>(n), true};
  return at;
}

bool ListingSnapshot::Put(std::uint32_t key, const std::vector<ListedEntry>& entries) {
  // Every entry must fit before room is taken.
  for (const ListedEntry& l : entries)
    if (!Entry::Fits(l.name, l.size)) return false;
  Entry* at = Room(key, entries.size());
  if (!at) return false;
  for (const ListedEntry& l : entries) (at++)->Set(l.name, l.attr, l.date, l.time, l.size);
  return true;
}

bool ListingSnapshot::Put(std::uint32_t key, const std::vector<Entry>& records) {
  Entry* at = Room(key, records.size());
  if (!at) return false;
  if (!records.empty()) std::memcpy(at, records.data(), records.size() * sizeof(Entry));
  return true;
}

}  // namespace talveno
