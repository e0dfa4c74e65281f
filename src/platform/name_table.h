// The name table of one host directory: every host name with its DOS name, in the host's
// directory order, found by DOS name or by host name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace talveno {

// The host names of one directory with their DOS names, in the host's directory order.
class NameTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // An entry whose host name is its own DOS name until aliases are made. False when the table
  // would outgrow its 32-bit offsets.
  bool Add(std::string_view host);
  // Whether every name added is its own DOS name (none takes an alias).
  bool AllKept() const { return unkept_ == 0; }
  // Gives every entry whose host name is not its own DOS name its alias, from all the names.
  void Alias() const;
  // The same, done when a DOS name is first asked for.
  void AliasLater() { aliasesOwed_ = true; }
  // Gives back what can be made again (the aliases, the lookup index) and the spare room.
  void Lean();
  // No entries, the storage kept.
  void Clear() {
    blob_.clear();
    at_.clear();
    aliases_.clear();
    aliasOf_.clear();
    aliasesOwed_ = false;
    index_.clear();
    scans_ = 0;
    unkept_ = 0;
  }
  // Room for `entries` more entries of `bytes` more bytes of names in all.
  // The room grows at least twofold, so that a large directory read batch by batch is not
  // copied anew for every batch.
  void ReserveMore(std::size_t entries, std::size_t bytes) {
    Grow(at_, at_.size() + entries);
    Grow(blob_, blob_.size() + bytes + entries);
  }
  std::size_t size() const { return at_.size(); }
  std::string_view Host(std::size_t i) const;
  std::string_view Dos(std::size_t i) const;
  // The entry whose DOS name is `dos`: the one spelled exactly so, else, as names that differ
  // only in case are all kept, the first case-insensitive match in byte order of host names.
  std::size_t Find(std::string_view dos) const;
  // The entry of host name `host` (a linear search).
  std::size_t FindHost(std::string_view host) const;

 private:
  // Where an entry's host name starts in blob_, with its length, so that reading a name does
  // not count its characters; and what the name is (kKept, kTilde), looked at once.
  struct Item {
    std::uint32_t at;
    std::uint16_t hostLen;
    std::uint8_t look;
  };
  static constexpr std::uint8_t kKept = 1, kTilde = 2;  // kTilde: a kept name with a "~"
  bool Kept(std::size_t i) const { return at_[i].look & kKept; }
  template <class Storage>
  static void Grow(Storage& storage, std::size_t n) {
    if (n > storage.capacity()) storage.reserve(std::max(n, 2 * storage.capacity()));
  }
  // Find for a name without "~", which no alias holds, by looking at every host name.
  std::size_t FindKept(std::string_view dos) const;
  std::string blob_;       // per entry: host name, NUL (the status calls take it so)
  std::vector<Item> at_;
  // Made from all the names (entries added after have none); owed: made on demand.
  mutable std::vector<dosnames::ShortAlias> aliases_;  // of the names that may take one
  mutable std::vector<std::uint32_t> aliasOf_;         // by entry: 1 + its alias's place, or 0
  mutable bool aliasesOwed_ = false;
  mutable std::vector<std::uint32_t> index_;  // by folded DOS name, then host bytes; on demand
  // Lookups answered by looking at every host name; the index is made for the next one after
  // kScansBeforeIndex such, or for a name with "~".
  static constexpr unsigned kScansBeforeIndex = 8;
  mutable unsigned scans_ = 0;
  std::size_t unkept_ = 0;  // names added that take an alias
};

}  // namespace talveno
