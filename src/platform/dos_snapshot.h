// The full listings of the directories read during one scan, kept compactly so that a later
// search of the same directory is answered from them, filtered by its mask and attribute
// exactly as a fresh read would filter: same entries in the same order, "." and ".." matched
// like every other name.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_listing.h"

namespace talveno {

// The file result of the records between `first` and `first + n` for a search with `mask` and
// attribute `attr`, as that search meets them in listing order: the entries it admits, and of
// those the files (not directories, no name beginning with a dot), their bytes added one by one
// in single precision, and the name of the last.
DirFiles FilesOfRecords(const CompactEntry* first, std::size_t n, std::string_view mask, int attr);

class ListingSnapshot {
 public:
  using Entry = CompactEntry;
  // The entries of one directory, side by side.
  struct Span {
    const Entry* first = nullptr;
    std::uint32_t count = 0;
  };

  // Storage of the snapshot that another thread fills before the listing is filed: a
  // filler takes blocks of its own, so that fillers never wait for each other. What is placed
  // stays as long as the snapshot, filed or
  // not. One filler serves one thread.
  class Filler {
   public:
    explicit Filler(ListingSnapshot& snap) : snap_(&snap) {}
    // A copy of `records` in the snapshot's storage, to be filed with Adopt.
    Span Place(const std::vector<Entry>& records);

   private:
    friend class ListingSnapshot;  // which keeps its own entries with a filler of its own
    // Room for `n` (more than 0) entries, from this filler's block or a new one.
    Entry* Take(std::size_t n);

    ListingSnapshot* snap_;
    Entry* at_ = nullptr;
    std::size_t room_ = 0;  // entries free from at_ on
  };

  // Keeps the full listing of directory `key` (a small number naming it). False, keeping
  // nothing, when an entry does not fit the record or the key is kept already.
  bool Put(std::uint32_t key, const std::vector<ListedEntry>& entries);
  // The same for a listing in `n` records.
  bool Put(std::uint32_t key, const Entry* records, std::size_t n);
  // Files entries that a filler of this snapshot placed as the listing of `key`; false,
  // keeping nothing, when the key is kept already.
  bool Adopt(std::uint32_t key, Span placed);
  // Keeps the file pass's result for directory `key` instead of its entries; false when the
  // key has one already, or the result is not one a DOS listing gives (then the caller
  // searches entry by entry).
  bool PutFiles(std::uint32_t key, const DirFiles& files);
  // The result kept for directory `key`; false when there is none.
  bool FindFiles(std::uint32_t key, DirFiles& files) const;

  // The entries of directory `key`; false when it is not kept.
  bool Find(std::uint32_t key, Span& span) const {
    const Dir* dir = dirs_.Find(key);
    if (!dir || !dir->kept) return false;
    span = Span{dir->first, dir->count};
    return true;
  }

 private:
  // Values by key in blocks of a fixed number, each made (value-initialised) when a key in it
  // is first set: the keys of a scan's directories go up to their count, so the values take
  // no more than their blocks, and none of them is ever copied to grow.
  template <class T>
  class ByKey {
   public:
    const T* Find(std::uint32_t key) const {
      const std::size_t b = key >> kShift;
      return b < blocks_.size() && blocks_[b] ? &blocks_[b][key & (kPer - 1)] : nullptr;
    }
    // The value of `key`, its block made where it is missing.
    T& At(std::uint32_t key) {
      const std::size_t b = key >> kShift;
      if (b >= blocks_.size()) blocks_.resize(b + 1);
      if (!blocks_[b]) blocks_[b] = std::make_unique<T[]>(kPer);
      return blocks_[b][key & (kPer - 1)];
    }

   private:
    static constexpr int kShift = 11;
    static constexpr std::size_t kPer = std::size_t(1) << kShift;
    std::vector<std::unique_ptr<T[]>> blocks_;
  };

  // Entries are kept side by side in large blocks that never move (one block for a directory
  // larger than a block). A block is large enough for the C library to map it apart from the
  // heap, so that freeing it gives its memory back.
  static constexpr std::size_t kBlock = 8192;
  struct Dir {
    const Entry* first = nullptr;
    std::uint32_t count = 0;
    bool kept = false;
  };
  // Whether `key` can be filed: not kept yet, and then with a place in dirs_ (made here).
  bool Fileable(std::uint32_t key, std::size_t n);
  // Room for `n` entries of key `key`; null when the key cannot be kept.
  Entry* Room(std::uint32_t key, std::size_t n);
  // A new block of `n` entries, kept with the others (by any thread).
  Entry* NewBlock(std::size_t n);

  std::mutex blocksMu_;                           // guards blocks_
  std::vector<std::unique_ptr<Entry[]>> blocks_;  // the snapshot's own and the fillers'
  Filler own_{*this};      // the room of the entries the snapshot copies in itself
  ByKey<Dir> dirs_;
  // A file pass's result in 24 bytes: DOS names are at most 12 characters and hold no NUL,
  // so a shorter one ends at the first; a count of entries of 0 means none is kept.
  struct Files {
    std::uint32_t entriesAndOne = 0;
    std::int32_t files = 0;
    float bytes = 0;
    char lastName[12] = {};
  };
  ByKey<Files> files_;
};

}  // namespace talveno
