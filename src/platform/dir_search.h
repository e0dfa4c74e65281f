// Answering the searches of host directories (find first, find next): during a scan from the
// scan's listing of a directory or from its read-ahead, else from a read of the host directory
// that the path walk opened. During a scan, the full listing of each directory read is kept
// and the sub-directories it names are queued for reading ahead.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_listing.h"
#include "platform/dos_snapshot.h"
#include "platform/host_search.h"
#include "platform/name_cache.h"
#include "platform/path_walk.h"
#include "platform/scan_listings.h"

namespace talveno {

class DirSearch {
 public:
  // Searches the directories of `drives`, looking names up in `tables`, with the listings of
  // `scan`; a failure's triple goes into `last`.
  DirSearch(std::array<HostDrive, 26>& drives, NameCache& tables, ScanListings& scan,
            DosError& last);

  // A search during a scan for a directory named by plain components from the root
  // ("X:\A\B\mask"), as the walk names what the listings showed it: answered from the
  // snapshot or the read-ahead without taking the path apart into strings. False when the
  // search is not of that kind or not kept; Find then answers it.
  bool ScanSearch(std::string_view spec, int attr, FindRecord& rec, bool& found);
  // Find first of directory `dir` (DOS components, "." and ".." applied) of drive `d`, with
  // `mask` and `attr`. `scanning`: the scan keeps the listings of drive `d`.
  bool Find(int d, bool scanning, const std::vector<std::string>& dir, std::string_view mask,
            int attr, FindRecord& rec);
  // Find next of the search `rec` holds.
  bool Next(FindRecord& rec);
  // A scan search's entries counted and its directories (Dos::SubDirsOf); false where it is
  // no scan search, or fails with more than no files.
  bool SubDirsOf(std::string_view spec, int attr, DirSubDirs& out);
  // The search object kept for the next search, when nothing else holds it.
  std::shared_ptr<HostSearch> TakeSpare();

 private:
  // A read of one directory as a search receives it.
  struct Listing {
    std::uint32_t node;       // its known directory, or KnownDirs::kNone
    const std::string& host;  // its host path below the root
    bool mountPoint;          // the mount point of another file system, listed as empty
    bool freshStatus;         // `st` is its own status, not the one its parent's listing saw
    const struct stat& st;
    DirRead& read;
    // The read's records, placed in snapshot `placedIn` by a filler of it.
    const ListingSnapshot::Span* placed = nullptr;
    const ListingSnapshot* placedIn = nullptr;
    // The read's file result for the scan's files-only mask, where a worker computed it.
    const DirFiles* files = nullptr;
    // `host` as the caller holds it, moved into the holder the sub-directories queued share
    // (after which `host` is not looked at again); null: copied into it.
    std::string* ownHost = nullptr;
  };

  bool Fail(DosError e) {
    last_ = e;
    return false;
  }
  // Answers a search of known directory `node` of the scanned drive `d` from what the scan
  // keeps: its listing in the snapshot, else its read-ahead. False when it has neither.
  bool FromScan(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                bool& found);
  // Answers from the read-ahead of known directory `node` of drive `d`; false when there is
  // none to take.
  bool AcceptAhead(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                   bool& found);
  // Reads known directory `node` (not the root) of drive `d` during a scan, opened by its
  // host path as Find opens a known directory first; false when that does not open a
  // directory, which Find then looks into.
  bool ReadKnown(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                 bool& found);
  // Answers a search from `listing`, a read of a directory of drive `d`, or from the fact that
  // it is the mount point of another file system. `scanning`: the scan keeps the listings of
  // drive `d`; then a full listing is kept, and the sub-directories it names are queued for
  // reading ahead.
  bool Accept(int d, bool scanning, const Listing& listing, std::string_view mask, int attr,
              FindRecord& rec);
  // A search object for a new search: the one of the last search when nothing holds it any
  // longer (searches run one at a time during a scan), so a scan does not allocate one per
  // directory listed.
  std::shared_ptr<HostSearch> NewSearch();
  // Starts a search of the records between `at` and `end` of `search`, filtered by `mask`
  // and `attr`: its first entry goes into `rec`, which then holds the search. False (no more
  // files) when the mask is empty or no entry passes.
  bool StartRecords(std::shared_ptr<HostSearch> search, std::string_view mask, int attr,
                    FindRecord& rec);
  // Starts a search handing out `entries` one at a time; false (no more files) when empty.
  bool ServeEntries(std::vector<ListedEntry>&& entries, FindRecord& rec);
  // Starts a search of a listing the snapshot keeps.
  bool Serve(const ListingSnapshot::Span& span, std::string_view mask, int attr, FindRecord& rec);

  std::array<HostDrive, 26>& drives_;
  NameCache& tables_;
  ScanListings& scan_;
  DosError& last_;
  std::shared_ptr<HostSearch> spare_;
};

}  // namespace talveno
