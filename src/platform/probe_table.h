// The one hash table of the platform layer: open addressing with linear probing over small
// entries that hold their key, or lead to it, in place. What must hold:
// - Entry{} is the empty entry; an entry placed by Insert is filled before the next call, and
//   never empty once filled.
// - The table is never more than half full (Insert grows it before it would be), so every
//   probe ends at an empty slot.
// - A slot comes from the top bits of the caller's hash times an odd constant, so the hash
//   need not be mixed in its low bits; entry.hash() gives the same hash the entry was placed
//   with, to place it again when the table grows.
// - Entries move only when the table grows: a pointer to one holds until the next Insert.
// - Tables of up to kInline slots are held in the object itself, without an allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talveno {

template <class Entry, std::size_t kInline = 0>
class ProbeTable {
 public:
  // Room for `keys` entries before the table grows.
  explicit ProbeTable(std::size_t keys = 0) { Reset(keys); }
  // Not copied or moved: the slots may be the object's own.
  ProbeTable(const ProbeTable&) = delete;
  ProbeTable& operator=(const ProbeTable&) = delete;

  // Empties the table, with room for `keys` entries before it grows.
  void Reset(std::size_t keys) {
    std::size_t cap = kFewest;
    int bits = kFewestBits;
    while (cap < keys * 2) {
      cap *= 2;
      ++bits;
    }
    size_ = 0;
    mask_ = cap - 1;
    shift_ = 64 - bits;
    if (cap <= kInline) {
      std::vector<Entry>().swap(heap_);
      std::fill_n(inline_.begin(), cap, Entry{});
      slots_ = inline_.data();
    } else {
      heap_.assign(cap, Entry{});
      slots_ = heap_.data();
    }
  }

  std::size_t size() const { return size_; }

  // The entry that `same(entry)` accepts on the probe from `hash`; null when there is none.
  template <class Same>
  const Entry* Find(std::uint64_t hash, Same same) const {
    for (std::size_t at = SlotOf(hash);; at = (at + 1) & mask_) {
      const Entry& e = slots_[at];
      if (e.empty()) return nullptr;
      if (same(e)) return &e;
    }
  }

  // Asks for the first slot of the probe from `hash` to be fetched ahead of a look-up.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[SlotOf(hash)]); }

  // The entry that `same(entry)` accepts on the probe from `hash`, with `added` false; else,
  // with `added` true, the empty entry placed for it, which the caller fills.
  template <class Same>
  Entry& Insert(std::uint64_t hash, Same same, bool& added) {
    std::size_t at = SlotOf(hash);
    for (;; at = (at + 1) & mask_) {
      Entry& e = slots_[at];
      if (e.empty()) break;
      if (same(e)) {
        added = false;
        return e;
      }
    }
    added = true;
    if ((size_ + 1) * 2 > mask_ + 1) {
      Grow();
      at = SlotOf(hash);
      while (!slots_[at].empty()) at = (at + 1) & mask_;
    }
    ++size_;
    return slots_[at];
  }

 private:
  static constexpr std::size_t kFewest = 16;
  static constexpr int kFewestBits = 4;

  std::size_t SlotOf(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0xBF58476D1CE4E5B9ull) >> shift_);
  }

  // Twice the slots, every entry placed anew.
  void Grow() {
    const std::size_t cap = mask_ + 1;
    std::vector<Entry> slots(cap * 2);
    mask_ = cap * 2 - 1;
    --shift_;
    for (std::size_t i = 0; i < cap; ++i) {
      if (slots_[i].empty()) continue;
      std::size_t at = SlotOf(slots_[i].hash());
      while (!slots[at].empty()) at = (at + 1) & mask_;
      slots[at] = slots_[i];
    }
    heap_.swap(slots);
    slots_ = heap_.data();
  }

  Entry* slots_ = nullptr;  // inline_'s or heap_'s
  std::vector<Entry> heap_;
  // Left uninitialised: Reset clears the slots in use.
  std::array<Entry, kInline> inline_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace talveno
