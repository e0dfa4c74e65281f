// The scan's full listings kept compactly: filing, finding and placing them in blocks.
#include "platform/dos_snapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos_names.h"

namespace talveno {

namespace {

// Keeps directory listings and file totals under numeric keys, each filed once. Put checks and
// copies entries into storage from the snapshot's own filler, while another thread can place
// records through its own Filler and have them filed afterwards with Adopt, which copies nothing.
// Both paths end in a Dir record pointing into a block. The lock covers only the list of blocks;
// dirs_ and files_ change without it.
ListingSnapshot::Entry none;  // where an empty listing points

}  // namespace

ListingSnapshot::Entry* ListingSnapshot::NewBlock(std::size_t n) {
  auto block = std::make_unique_for_overwrite<Entry[]>(n);
  // Taken before the move empties `block`; the array itself stays put when blocks_ grows.
  Entry* at = block.get();
  std::lock_guard<std::mutex> lk(blocksMu_);
  blocks_.push_back(std::move(block));
  return at;
}

bool ListingSnapshot::Fileable(std::uint32_t key, std::size_t n) {
  if (key == std::numeric_limits<std::uint32_t>::max()) return false;
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  return !dirs_.At(key).kept;
}

ListingSnapshot::Entry* ListingSnapshot::Room(std::uint32_t key, std::size_t n) {
  if (!Fileable(key, n)) return nullptr;
  // Taken before the key is marked kept, so a failed allocation leaves it unfiled. An empty
  // listing gets &none, because null means refusal to the callers.
  Entry* at = n > 0 ? own_.Take(n) : &none;
  dirs_.At(key) = Dir{at, static_cast<std::uint32_t>(n), true};
  return at;
}

// Entries with link numbers are refused because a record hands them back as zero.
bool ListingSnapshot::Put(std::uint32_t key, const std::vector<ListedEntry>& entries) {
  // Every entry must fit before room is taken.
  for (const ListedEntry& l : entries)
    if (!Entry::Fits(l.name, l.size) || l.linkDev != 0 || l.linkIno != 0) return false;
  // Room marks the key kept with no way back, hence the checks above.
  Entry* at = Room(key, entries.size());
  if (!at) return false;
  for (const ListedEntry& l : entries) (at++)->Set(l.name, l.attr, l.date, l.time, l.size);
  return true;
}

bool ListingSnapshot::Put(std::uint32_t key, const Entry* records, std::size_t n) {
  Entry* at = Room(key, n);
  if (!at) return false;
  if (n > 0) std::memcpy(at, records, n * sizeof(Entry));
  return true;
}

bool ListingSnapshot::Adopt(std::uint32_t key, Span placed) {
  if (!Fileable(key, placed.count)) return false;
  dirs_.At(key) = Dir{placed.count > 0 ? placed.first : &none, placed.count, true};
  return true;
}

bool ListingSnapshot::PutFiles(std::uint32_t key, const DirFiles& files) {
  // The bound on entries leaves room for the added one: 4294967294 is stored as 4294967295.
  if (key == std::numeric_limits<std::uint32_t>::max() || files.lastName.size() > 12 ||
      files.lastName.find('\0') != std::string::npos || files.entries < 0 ||
      files.entries >= std::numeric_limits<std::uint32_t>::max())
    return false;
  Files& f = files_.At(key);
  if (f.entriesAndOne != 0) return false;
  f.entriesAndOne = static_cast<std::uint32_t>(files.entries + 1);
  f.files = files.files;
  f.bytes = files.bytes;
  std::memset(f.lastName, 0, sizeof f.lastName);
  std::memcpy(f.lastName, files.lastName.data(), files.lastName.size());
  return true;
}

bool ListingSnapshot::FindFiles(std::uint32_t key, DirFiles& files) const {
  const Files* kept = files_.Find(key);
  if (!kept || kept->entriesAndOne == 0) return false;
  const Files& f = *kept;
  files.entries = std::int64_t(f.entriesAndOne) - 1;
  files.files = f.files;
  files.bytes = f.bytes;
  // A 12-character name fills the array with no NUL, so the length must be bounded.
  files.lastName.assign(f.lastName, ::strnlen(f.lastName, sizeof f.lastName));
  return true;
}

ListingSnapshot::Entry* ListingSnapshot::Filler::Take(std::size_t n) {
  if (room_ < n) {
    // The block first: one that cannot be had leaves the filler as it was.
    const std::size_t room = std::max(n, kBlock);
    // What remains of the old block is abandoned: with 100 free, a request for 300 opens 8192 and
    // leaves 7892. A request for 10000 gets a block of exactly that size.
    at_ = snap_->NewBlock(room);
    room_ = room;
  }
  Entry* at = at_;
  at_ += n;
  room_ -= n;
  return at;
}

ListingSnapshot::Span ListingSnapshot::Filler::Place(const std::vector<Entry>& records) {
  const std::size_t n = records.size();
  if (n == 0) return Span{&none, 0};
  Entry* at = Take(n);
  std::memcpy(at, records.data(), n * sizeof(Entry));
  return Span{at, static_cast<std::uint32_t>(n)};
}

DirFiles FilesOfRecords(const CompactEntry* first, std::size_t n, std::string_view mask, int attr) {
  DirFiles out;
  if (mask.empty()) return out;  // a search with no mask finds nothing
  const bool all = AdmitsAll(mask, attr);
  const CompactEntry* last = nullptr;
  for (const CompactEntry* e = first; e != first + n; ++e) {
    if (!all && !Admits(*e, mask, attr)) continue;
    ++out.entries;
    // Directories and dot names have already counted as entries.
    if ((e->attr & dosattr::Directory) || (e->nameLen > 0 && e->name[0] == '.')) continue;
    // Rounded to float at each step, so order matters: 16777216 plus 1 stays 16777216.
    out.bytes = static_cast<float>(static_cast<double>(out.bytes) + static_cast<double>(e->Size()));
    ++out.files;
    last = e;
  }
  if (last) out.lastName.assign(last->Name());
  return out;
}

}  // namespace talveno
