// The scan's listings and the read-ahead pool's glue: starting and ending a scan, freeing what
// it leaves off the listing thread, queueing and taking read-aheads, and resolving a walk's
// search texts to known directories.
#include "platform/scan_listings.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <new>

#include "platform/hostdos.h"

namespace talveno {

namespace {

using dosnames::DosPath;
using dosnames::SplitPath;

// A search text taken apart at its last two backslashes; false when it has fewer than two
// from its third character on (past a drive "X:").
//   "C:\A\B\NAME\*.*" : parent text "C:\A\B", name "NAME", mask "*.*"
bool SplitLast(std::string_view spec, std::string_view& parent, std::string_view& name,
               std::string_view& mask) {
  const std::size_t maskAt = spec.rfind('\\');
  if (maskAt == std::string_view::npos || maskAt < 2) return false;
  const std::size_t nameAt = spec.rfind('\\', maskAt - 1);
  if (nameAt == std::string_view::npos || nameAt < 2) return false;
  parent = spec.substr(0, nameAt);
  name = spec.substr(nameAt + 1, maskAt - nameAt - 1);
  mask = spec.substr(maskAt + 1);
  return true;
}

}  // namespace

ScanListings::~ScanListings() { WaitForReleased(); }

void ScanListings::Begin() {
  active = true;
  snap = std::make_shared<ListingSnapshot>();
}

void ScanListings::KeepFilesFor(std::string_view tail, int attr) {
  tail = dosnames::UpToNul(tail);
  if (!active || drive >= 0 || tail.empty() || (tail[0] != '\\' && tail[0] != '/') ||
      tail.find_first_of("\\/", 1) != std::string_view::npos)
    return;
  filesOnly = true;
  filesMask.assign(tail.substr(1));
  filesAttr = attr;
}

void ScanListings::End(std::shared_ptr<HostSearch> spare) {
  // The pool is stopped and joined, and the listings freed, on a thread of their own.
  Leftovers left;
  if (ahead) ahead->RequestStop();  // no read starts from here on
  left.ahead = std::move(ahead);
  left.snap = std::move(snap);
  left.search = std::move(spare);
  left.queued.swap(queued);
  left.times.swap(times);
  left.listed.swap(listed);
  left.read = std::move(spareRead);
  spareRead = DirRead();
  Release(std::move(left));
  ForgetWalk();
  closes.Flush();
  active = false;
  drive = -1;
  filesOnly = false;
}

// Lets the leftovers of a scan go on the releasing thread (after those of the scan before),
// so that the end of a scan does not wait for them: here, where that thread cannot start.
void ScanListings::Release(Leftovers&& left) {
  if (!left.ahead && !left.snap) return;  // nothing large: gone here
  WaitForReleased();
  try {
    releaser_ = std::thread([left = std::move(left)]() mutable {
      left = Leftovers();
      malloc_trim(0);  // the freed pages go back to the system, not only to the allocator
    });
  } catch (const std::exception&) {  // no thread, or no memory for one: freed here
    left = Leftovers();
  }
}

void ScanListings::WaitForReleased() {
  if (releaser_.joinable()) releaser_.join();
}

void ScanListings::ForgetWalk() {
  parentDir.Close();
  hostPaths_.Clear();
  std::unordered_map<std::uint32_t, std::vector<ListedEntry>>().swap(plain_);
  plainKept_ = 0;
  unfiled_ = KnownDirs::kNone;
  parentNode = KnownDirs::kNone;
  searched.Clear();
}

void ScanListings::Claim(int d, KnownDirs& dirs, int fd, dev_t dev) {
  drive = d;
  known = &dirs;
  rootFd = fd;
  rootDev = dev;
  // Each scan learns the drive's directories afresh: those of a tree renamed or replaced
  // since the last one would otherwise stay, and pile up from re-read to re-read.
  known->Clear();
  generation = known->Generation();
  hostChanges = known->HostChanges();
  ForgetWalk();
  ahead = NewReadAhead();
}

std::string ScanListings::HostPathOf(std::uint32_t node) {
  if (known->HostChanges() != hostPathChanges_) {  // a kept path may name an old host name
    hostPaths_.Clear();
    hostPathChanges_ = known->HostChanges();
  }
  const std::uint32_t parent = known->Parent(node);
  std::string_view above;
  if (parent == KnownDirs::kRoot || !hostPaths_.Find(parent, above)) return known->HostPath(node);
  return JoinHost(above, known->HostName(node));
}

void ScanListings::KeepHostPath(std::uint32_t node, std::string_view host) {
  if (known->HostChanges() == hostPathChanges_) hostPaths_.Keep(node, host);
}

bool ScanListings::SyncWith(int d) {
  if (!active || d != drive) return false;
  if (generation != known->Generation()) {
    generation = known->Generation();
    hostChanges = known->HostChanges();
    snap = std::make_shared<ListingSnapshot>();
    queued.clear();
    times.clear();
    listed.clear();
    ForgetWalk();
    if (ahead) ahead = NewReadAhead();
  }
  return true;
}

// Each worker holds a directory open and a thread stack: the pool has at most one worker per 8
// descriptors allowed and per 32 MiB of a limited address space. With one worker or none, or
// no memory for the pool, the reads stay on this thread.
std::unique_ptr<ReadAhead> ScanListings::NewReadAhead() const {
  unsigned n = threads ? threads : ScanThreadsOf(std::getenv("TALVENO_SCAN_THREADS"));
  auto limit = [&n](int resource, rlim_t each) {
    rlimit lim{};
    if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      n = static_cast<unsigned>(std::min<rlim_t>(n, lim.rlim_cur / each));
  };
  limit(RLIMIT_NOFILE, 8);
  limit(RLIMIT_AS, rlim_t(32) << 20);
  if (n <= 1) return nullptr;
  try {
    if (filesOnly)
      return std::make_unique<ReadAhead>(n, window, rootFd, rootDev, nullptr,
                                         ReadAhead::FileResults{true, filesMask, filesAttr});
    return std::make_unique<ReadAhead>(n, window, rootFd, rootDev, snap);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ScanListings::QueueAhead(std::uint32_t child, const std::shared_ptr<const std::string>& dir,
                              std::string_view name, std::int64_t parentTime,
                              const ListedStatus& status) {
  if (child >= queued.size()) queued.resize(std::size_t(child) + 1, 0);
  if (queued[child] != 0) return;
  const std::size_t i = ahead->Add(dir, name, parentTime, status);
  queued[child] = static_cast<std::uint32_t>(i + 1);
}

bool ScanListings::TakeAhead(std::uint32_t node, std::unique_ptr<ReadAhead::Result>& out) {
  if (!ahead || node >= queued.size() || queued[node] == 0) return false;
  const std::size_t i = queued[node] - 1;
  queued[node] = 0;
  // The path it was queued with is the one it has now unless a host name changed since.
  if (known->HostChanges() != hostChanges && ahead->Host(i) != known->HostPath(node))
    return false;
  out = ahead->Take(i);
  return out && out->kind != ReadAhead::Result::NotOpened;
}

bool ScanListings::ScanNode(std::string_view spec, int& d, std::uint32_t& node,
                            std::string_view& mask) {
  spec = dosnames::UpToNul(spec);
  if (drive < 0 || spec.size() < 3 || spec[1] != ':' || (spec[2] != '\\' && spec[2] != '/'))
    return false;
  d = dosnames::Fold(spec[0]) - 'A';
  if (!SyncWith(d)) return false;
  // A text of backslashes only, taken apart once: the parent's text, the last name, the mask.
  const bool plain = spec.find('/') == std::string_view::npos;
  std::string_view parent, name;
  const bool named = plain && SplitLast(spec, parent, name, mask) && !name.empty() &&
                     name != "." && name != ".." && !mask.empty();
  if (!named || (!SiblingOfLast(parent, name, node) && !ChildOfSearched(parent, name, node))) {
    node = KnownDirs::kRoot;
    DosPath& p = path;
    SplitPath(spec, p);
    if (p.trailingSeparator || p.parts.empty()) return false;
    for (std::string_view part : p.parts)
      if (part == "." || part == "..") return false;
    mask = p.parts.back();
    p.parts.pop_back();
    if (!p.parts.empty() && !known->FindNode(p.parts, node)) return false;
    RememberParent(spec, node);
  }
  if (plain) {
    const std::size_t maskAt = named ? parent.size() + 1 + name.size() : spec.rfind('\\');
    try {
      searched.Push(spec.substr(0, maskAt), node);
    } catch (const std::bad_alloc&) {
      searched.Clear();  // the general way serves the searches that follow
    }
  }
  return true;
}

// The next directory of a walk that left a directory's sub-directories for another's: found
// from the one searched lately whose text names its parent.
bool ScanListings::ChildOfSearched(std::string_view parent, std::string_view name,
                                   std::uint32_t& node) {
  while (!searched.empty() && searched.FrontText() != parent) searched.Pop();
  if (searched.empty()) return false;
  const std::uint32_t above = searched.FrontNumber();
  // The listings number the sub-directories in the order the walk takes them: the first
  // child of this parent is most likely the node after the last directory found.
  node = known->Child(above, name, lastChild);
  if (node == KnownDirs::kNone) return false;
  parentText.assign(parent);
  parentNode = above;
  lastChild = node;
  return true;
}

bool ScanListings::SiblingOfLast(std::string_view parent, std::string_view name,
                                 std::uint32_t& node) {
  if (parentNode == KnownDirs::kNone || parent != parentText) return false;
  // The same directory again (its entries searched after its file result), else most likely
  // the one after it.
  node = known->Is(lastChild, parentNode, name) ? lastChild
                                                : known->Child(parentNode, name, lastChild);
  if (node == KnownDirs::kNone) return false;
  lastChild = node;
  return true;
}

// Keeps the directory above the one the general way just found (`node`, not the root) for
// the searches that follow, when the search text was plain. After the root, a walk searches
// its first sub-directory next, the node numbered first.
void ScanListings::RememberParent(std::string_view spec, std::uint32_t node) {
  std::string_view parent, name, mask;
  parentNode = KnownDirs::kNone;
  if (node == KnownDirs::kRoot) lastChild = KnownDirs::kRoot;
  // An empty last name would make the text above it name the found directory itself.
  if (node == KnownDirs::kRoot || !SplitLast(spec, parent, name, mask) || name.empty() ||
      spec.find('/') != std::string_view::npos)
    return;
  parentText.assign(parent);
  parentNode = known->Parent(node);
  lastChild = node;
}

bool ScanListings::FilesOf(std::string_view spec, int attr, DirFiles& out) {
  int d;
  std::uint32_t node;
  std::string_view mask;
  if (!active || !ScanNode(spec, d, node, mask)) return false;
  mask = dosnames::UpToNul(mask);
  if (filesOnly) {
    if (mask == filesMask && attr == filesAttr && snap->FindFiles(node, out)) return true;
    unfiled_ = node;
    return false;
  }
  ListingSnapshot::Span span;
  if (!snap->Find(node, span)) return false;
  out = FilesOfRecords(span.first, span.count, mask, attr);
  return true;
}

void ScanListings::KeepFiles(std::uint32_t node, const CompactEntry* first, std::size_t n) {
  snap->PutFiles(node, FilesOfRecords(first, n, filesMask, filesAttr));
}

void ScanListings::KeepPlain(std::uint32_t node, const std::vector<ListedEntry>& entries) {
  auto admits = [this](const ListedEntry& e) {
    return dosnames::MatchMask(filesMask, e.name) && dosnames::SearchAdmits(e.attr, filesAttr);
  };
  const auto n = static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), admits));
  // A listing of no entry counts as one, so that the listings kept stay bounded too.
  const std::size_t charge = std::max<std::size_t>(n, 1);
  if (charge > plainMost - std::min(plainKept_, plainMost)) return;
  plainKept_ += charge;
  std::vector<ListedEntry> kept;
  kept.reserve(n);
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept), admits);
  plain_.insert_or_assign(node, std::move(kept));
}

bool ScanListings::TakePlain(std::uint32_t node, std::string_view mask, int attr,
                             std::vector<ListedEntry>& out) {
  if (node != unfiled_ || !filesOnly || dosnames::UpToNul(mask) != filesMask ||
      attr != filesAttr)
    return false;
  unfiled_ = KnownDirs::kNone;
  const auto it = plain_.find(node);
  if (it == plain_.end()) return false;
  out = std::move(it->second);
  plain_.erase(it);
  return true;
}

bool ScanListings::KeepEmpty(std::uint32_t node, ListingSnapshot::Span& span) {
  if (filesOnly) KeepFiles(node, nullptr, 0);
  return snap->Put(node, nullptr, 0) && snap->Find(node, span);
}

}  // namespace talveno
