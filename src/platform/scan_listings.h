// The scan's listings and the glue to the read-ahead pool: between the start and the end of a
// scan, the full listing of each directory searched on the scanned drive, kept in a snapshot
// by its known directory's node; the pool reading ahead the sub-directories those listings
// named, breadth-first as the walk lists them; and the search texts of a walk resolved to
// known directories without taking them apart.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/kept_texts.h"
#include "platform/close_batch.h"
#include "platform/dos.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/dos_snapshot.h"
#include "platform/host_search.h"
#include "platform/known_dirs.h"
#include "platform/open_beneath.h"
#include "platform/readahead.h"
#include "platform/text_queue.h"

namespace talveno {

// Directories read ahead at most this far past the one being listed.
constexpr std::size_t kReadAheadWindow = 8192;
// Entries kept by KeepPlain in one scan at most (about 100 bytes each); the listings past it
// are read again by the search of their files.
constexpr std::size_t kPlainMost = 65536;

struct ScanListings {
  ScanListings() = default;
  ScanListings(const ScanListings&) = delete;
  ScanListings& operator=(const ScanListings&) = delete;
  ~ScanListings();  // joins the releasing thread first

  // Starts a scan; the drive it scans is the first one searched.
  void Begin();
  // Ends the scan: the pool is stopped, and it, the listings and `spare` (the last search,
  // which may hold the snapshot) are freed on a thread of their own.
  void End(std::shared_ptr<HostSearch> spare);
  // Keeps only the file result of each listing for searches with mask `tail` (a separator and
  // a mask) and attribute `attr`, where the scan has searched nothing yet.
  void KeepFilesFor(std::string_view tail, int attr);

  // No drive is scanned yet: the scan's first search makes its drive the scanned one.
  bool Unclaimed() const { return active && drive < 0; }
  // Makes drive `d`, whose known directories are `dirs` and whose root `rootFd` (on device
  // `rootDev`), the scanned one: its known directories are cleared, and the pool started.
  void Claim(int d, KnownDirs& dirs, int rootFd, dev_t rootDev);
  // Starts the listings afresh when the scanned drive's known directories were numbered
  // afresh since. False when `d` is not the scanned drive.
  bool SyncWith(int d);
  // Waits until what the scans before left is freed.
  void WaitForReleased();

  // The modification time of known directory `node` as this scan's listing of it saw it.
  std::int64_t ScanTime(std::uint32_t node) const {
    return node < times.size() ? times[node] : kNoTime;
  }
  // Queues known directory `child`, named `name` in directory `dir`, for reading ahead.
  void QueueAhead(std::uint32_t child, const std::shared_ptr<const std::string>& dir,
                  std::string_view name, std::int64_t parentTime, const ListedStatus& listed);
  // The read-ahead of known directory `node`, if one was queued for it at the host path the
  // directory has now.
  bool TakeAhead(std::uint32_t node, std::unique_ptr<ReadAhead::Result>& out);

  // The known directory `node` of the scanned drive `d` that search text `spec` names by
  // plain components from the root, with the search's mask; false when the text is not of
  // that kind or names no known directory.
  bool ScanNode(std::string_view spec, int& d, std::uint32_t& node, std::string_view& mask);
  // The files of a directory the scan keeps the listing of, filtered as a search of that
  // listing filters its records.
  bool FilesOf(std::string_view spec, int attr, DirFiles& out);
  // In files-only mode: keeps the file result of directory `node` from its records.
  void KeepFiles(std::uint32_t node, const CompactEntry* first, std::size_t n);
  // Keeps an empty listing for directory `node` in the snapshot.
  bool KeepEmpty(std::uint32_t node, ListingSnapshot::Span& span);
  // In files-only mode: keeps the entries of full listing `entries` of directory `node` that a
  // search with the files-only mask and attribute gives, for the one search of the files that
  // takes them entry by entry (a listing whose records cannot hold it, such as one with a file
  // of several names, has no file result); up to plainMost entries in a scan.
  void KeepPlain(std::uint32_t node, const std::vector<ListedEntry>& entries);
  // The entries KeepPlain kept for directory `node`, taken into `out`, where a search has the
  // files-only mask `mask` and attribute `attr` and FilesOf found no file result for `node`
  // last.
  bool TakePlain(std::uint32_t node, std::string_view mask, int attr,
                 std::vector<ListedEntry>& out);

  bool active = false;
  int drive = -1;
  KnownDirs* known = nullptr;  // the scanned drive's
  int rootFd = -1;             // the scanned drive's root, held by the drive
  dev_t rootDev = 0;
  unsigned threads = 0;  // the pool's size; 0: from the environment
  std::size_t window = kReadAheadWindow;
  std::size_t plainMost = kPlainMost;
  std::uint32_t generation = 0;  // of the drive's KnownDirs, whose nodes key both
  std::uint64_t hostChanges = 0;  // the KnownDirs' count when the first path was queued
  dosnames::DosPath path;  // a search's path taken apart, its storage used again
  // The directory above the last one searched, as a search text named it, and the node of
  // the last one.
  std::string parentText;
  std::uint32_t parentNode = KnownDirs::kNone;
  std::uint32_t lastChild = KnownDirs::kNone;
  // The directories searched lately, each by its node with its search text up to the mask,
  // oldest first: a walk lists them in the order it found them, so a directory's parent is
  // the oldest kept that is not done with (those before it are, and are dropped).
  TextQueue searched;
  std::shared_ptr<ListingSnapshot> snap;
  std::unique_ptr<ReadAhead> ahead;
  std::vector<std::uint32_t> queued;  // by node: 1 + its index in the read-ahead queue
  std::vector<std::int64_t> times;    // by node: modification time as listed, or kNoTime
  // By node, when the scan reads on this thread: the directory's status as its parent's
  // listing saw it, where known (the read-ahead has it with each queued directory).
  std::vector<ListedStatus> listed;
  ParentDir parentDir;  // when the scan reads on this thread: the last one read from
  CloseBatch closes;    // when the scan reads on this thread: the directories it read
  // Set by KeepFilesFor: the snapshot keeps each listing's file result for this mask and
  // attribute instead of its entries.
  bool filesOnly = false;
  std::string filesMask;
  int filesAttr = 0;
  // When the scan reads on this thread: the host path of known directory `node` (not the
  // root), from its parent's where that is kept; and keeps `host` as the host path of `node`,
  // which has sub-directories and is read after every directory kept before.
  std::string HostPathOf(std::uint32_t node);
  void KeepHostPath(std::uint32_t node, std::string_view host);
  // The read whose storage a scan reading on this thread uses again, kept up to kKeptRead
  // entries.
  static constexpr std::size_t kKeptRead = 65536;
  DirRead spareRead;

 private:
  KeptTexts hostPaths_;
  std::uint64_t hostPathChanges_ = 0;  // the KnownDirs' count the kept host paths hold for
  std::unordered_map<std::uint32_t, std::vector<ListedEntry>> plain_;  // by KeepPlain
  std::size_t plainKept_ = 0;  // entries KeepPlain kept in this scan, a listing of none as one
  std::uint32_t unfiled_ = KnownDirs::kNone;  // the node FilesOf last found no result for
  // What a scan leaves: its pool, whose workers finish the reads they are in, and the
  // listings, freed page by page.
  struct Leftovers {
    std::unique_ptr<ReadAhead> ahead;
    std::shared_ptr<ListingSnapshot> snap;
    std::shared_ptr<HostSearch> search;
    std::vector<std::uint32_t> queued;
    std::vector<std::int64_t> times;
    std::vector<ListedStatus> listed;
    DirRead read;
  };
  void Release(Leftovers&& left);
  // Forgets what the searches of a walk left to speed the next ones up: the directory read
  // from, the kept host paths and listings, the parent and the directories searched lately.
  void ForgetWalk();
  // A pool reading ahead on the scanned drive; none when the scan reads on this thread alone.
  std::unique_ptr<ReadAhead> NewReadAhead() const;
  // The node of directory `name` in the directory a search text names as `parent` (both
  // plain, of a text with backslashes only), found from the directories searched lately.
  bool ChildOfSearched(std::string_view parent, std::string_view name, std::uint32_t& node);
  // The same for a sibling of the last directory searched, in the same words up to the last
  // name: found below the parent node kept with that text.
  bool SiblingOfLast(std::string_view parent, std::string_view name, std::uint32_t& node);
  void RememberParent(std::string_view spec, std::uint32_t node);

  std::thread releaser_;  // frees what the last scan left
};

}  // namespace talveno
