#include "platform/dos_snapshot.h"

#include <cstring>
#include <limits>

namespace talveno {

bool ListingSnapshot::Put(std::uint32_t key, const std::vector<ListedEntry>& entries) {
  if (key == kAbsent) return false;
  if (key < dirs_.size() && dirs_[key].first != kAbsent) return false;
  if (entries_.size() + entries.size() > std::numeric_limits<std::uint32_t>::max() - 1)
    return false;
  for (const ListedEntry& e : entries)
    if (e.name.size() > sizeof(Entry::name) || (e.size >> 48) != 0) return false;
  if (key >= dirs_.size()) dirs_.resize(std::size_t(key) + 1, Span{kAbsent, 0});
  const auto first = static_cast<std::uint32_t>(entries_.size());
  // Grown in one step (a deque moves nothing it holds), then filled in place.
  entries_.resize(entries_.size() + entries.size());
  auto at = entries_.begin() + first;
  for (const ListedEntry& e : entries) {
    Entry& out = *at++;
    std::memcpy(out.name, e.name.data(), e.name.size());
    out.nameLen = static_cast<std::uint8_t>(e.name.size());
    out.attr = e.attr;
    out.date = e.date;
    out.time = e.time;
    out.sizeLow = static_cast<std::uint32_t>(e.size);
    out.sizeHigh = static_cast<std::uint16_t>(e.size >> 32);
  }
  dirs_[key] = Span{first, static_cast<std::uint32_t>(entries.size())};
  ++kept_;
  return true;
}

bool ListingSnapshot::Find(std::uint32_t key, Span& span) const {
  if (key >= dirs_.size() || dirs_[key].first == kAbsent) return false;
  span = dirs_[key];
  return true;
}

}  // namespace talveno
