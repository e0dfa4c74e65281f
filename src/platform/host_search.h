// A search of a host directory in progress: the entries of one read, or records (the scan's
// snapshot's or the search's own) filtered by the search's mask and attribute, handed out one
// at a time into the caller's find record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "platform/dos.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/dos_snapshot.h"

namespace talveno {

struct HostSearch final : SearchState {
  std::vector<ListedEntry> entries;
  std::size_t next = 0;
  // Or records between `at` and `end`: the snapshot's, or the search's own.
  bool records = false;
  std::shared_ptr<const ListingSnapshot> snap;
  std::vector<CompactEntry> own;
  const CompactEntry* at = nullptr;
  const CompactEntry* end = nullptr;
  bool all = false;  // the mask and attribute admit every entry
  std::string mask;
  int attr = 0;

  // Back to a search not yet started, keeping the storage of `entries`, `own` and `mask`.
  void Reset() {
    entries.clear();
    next = 0;
    records = false;
    snap.reset();
    own.clear();
    at = end = nullptr;
    all = false;
    mask.clear();
    attr = 0;
  }
};

// Record `e` into the entry fields of `rec`.
inline void PutRecord(const CompactEntry& e, FindRecord& rec) {
  AssignText(rec.name, e.Name());
  rec.attr = e.attr;
  rec.date = e.date;
  rec.time = e.time;
  rec.size = e.Size();
  rec.linkDev = rec.linkIno = 0;
}

// The next record of `s` that passes its filter into `rec`; false when none is left.
inline bool DeliverRecord(HostSearch& s, FindRecord& rec) {
  while (s.at < s.end) {
    const CompactEntry& e = *s.at++;
    if (!s.all && !Admits(e, s.mask, s.attr)) continue;
    PutRecord(e, rec);
    return true;
  }
  return false;
}

// The next entry of `s` (one must be left) into `rec`.
inline void Deliver(HostSearch& s, FindRecord& rec) {
  PutEntry(std::move(s.entries[s.next++]), rec);
}

}  // namespace talveno
