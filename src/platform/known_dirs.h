// The directories met so far on one drive: each known by its parent and DOS name, with its
// host name, so that a DOS path that a listing or a walk named resolves to a host path below
// the drive's root without a name table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/probe_table.h"

namespace talveno {

// The directories met so far on one drive, each by its DOS name within its parent (spelled
// as the name table spells it), with its host name: filled by the listings for their
// sub-directories and by every walk, so that a directory a listing named is opened by its
// host path in one call. A name listed again with another host name follows the latest
// listing.
class KnownDirs {
 public:
  static constexpr std::uint32_t kRoot = 0, kNone = 0xFFFFFFFFu;

  KnownDirs() { Clear(); }
  // Forgets every directory but the root; the nodes are numbered afresh.
  void Clear();
  // Changes whenever the nodes are numbered afresh.
  std::uint32_t Generation() const { return generation_; }
  // Changes whenever a known directory's host name changes: while it stays, every host path
  // built from the nodes is the one it would be built as now.
  std::uint64_t HostChanges() const { return hostChanges_; }
  // The node of `dos` below node `parent`; kNone when `parent` is kNone or not a node (one
  // numbered before the nodes were numbered afresh).
  std::uint32_t Add(std::uint32_t parent, std::string_view dos, std::string_view host);
  // The node of directory `parts`; false when a component is not known. A walk lists
  // siblings one after the other, so the nodes of the last path's leading components are
  // reused as far as the two paths agree.
  template <class Parts>
  bool FindNode(const Parts& parts, std::uint32_t& node) const {
    std::size_t same = 0;
    while (same < parts.size() && same < lastParts_.size() && parts[same] == lastParts_[same]) ++same;
    node = same == 0 ? kRoot : lastNodes_[same - 1];
    for (std::size_t i = same; i < parts.size(); ++i) {
      // The last path's node at this depth hints at this one.
      const std::uint32_t hint = i < lastNodes_.size() ? lastNodes_[i] : kNone;
      const std::uint32_t next = Child(node, parts[i], hint);
      if (next == kNone) {
        lastParts_.resize(i);
        lastNodes_.resize(i);
        return false;
      }
      node = next;
      if (i < lastParts_.size()) {
        lastParts_[i].assign(parts[i]);
        lastNodes_[i] = node;
      } else {
        lastParts_.emplace_back(parts[i]);
        lastNodes_.push_back(node);
      }
    }
    lastParts_.resize(parts.size());
    lastNodes_.resize(parts.size());
    return true;
  }
  // The node of `dos` below node `parent`, kNone when it is not known. A walk asks for the
  // directories in the order the listings named them, and the new sub-directories of a
  // listing are numbered one after the other: the node after `hint` (the one found last at
  // this depth, or kNone) is tried before the index. A parent and a name have one node, so a
  // match is the index's answer.
  std::uint32_t Child(std::uint32_t parent, std::string_view dos, std::uint32_t hint) const {
    if (parent == kNone) return kNone;
    if (hint != kNone && Is(hint + 1, parent, dos)) return hint + 1;
    return Indexed(parent, dos);
  }
  // Whether `node` is the node of `dos` below node `parent`.
  bool Is(std::uint32_t node, std::uint32_t parent, std::string_view dos) const {
    return node != kRoot && node < nodes_.size() && nodes_[node].parent == parent &&
           DosOf(nodes_[node]) == dos;
  }
  // The parent node of known directory `node` (not the root).
  std::uint32_t Parent(std::uint32_t node) const { return nodes_[node].parent; }
  // The host name of known directory `node` (not the root).
  std::string_view HostName(std::uint32_t node) const { return HostOf(nodes_[node]); }
  // The host path below the root of known directory `node`.
  std::string HostPath(std::uint32_t node) const;
  // The host path below the root of directory `parts`, and its node; false when a component
  // is not known.
  bool Find(const std::vector<std::string>& parts, std::string& host, std::uint32_t& node) const {
    if (!FindNode(parts, node)) return false;
    host = HostPath(node);
    return true;
  }

 private:
  static constexpr std::size_t kMaxNodes = std::size_t(1) << 21;
  // The longest DOS name (an alias with a number of 10 digits and an extension) and the
  // longest host name a node holds.
  static constexpr std::size_t kDosMax = 15, kHostMax = 0xFFFF;
  // A host name that changes takes new room; the nodes start over once this much is left
  // behind.
  static constexpr std::size_t kMaxReplacedText = std::size_t(16) << 20;
  // A node holds its DOS name, which look-ups compare, and where its host name is: the host
  // names are kept one after the other in large blocks, not one allocation each.
  struct Node {
    std::uint32_t parent = kNone;
    std::uint32_t hostAt = 0;  // in texts_
    std::uint16_t hostSize = 0;
    std::uint8_t dosSize = 0;
    bool hasChildren = false;  // a node has been added below it
    char dos[kDosMax];
  };
  // Texts appended in blocks, each found by its start; a block is filled as far as its next
  // text fits, so that no text spans two.
  class Texts {
   public:
    std::uint32_t Put(std::string_view t);
    std::string_view At(std::uint32_t at, std::size_t size) const {
      return {blocks_[at >> kShift].get() + (at & (kBlock - 1)), size};
    }
    // No room is left for another block's address.
    bool Full() const { return blocks_.size() >= kMaxBlocks; }
    void Clear() {
      blocks_.clear();
      used_ = 0;
    }

   private:
    static constexpr int kShift = 20;
    static constexpr std::size_t kBlock = std::size_t(1) << kShift;
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kShift);
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
  };
  static_assert(kHostMax <= std::size_t(1) << 20, "a host name fits a block");
  std::string_view DosOf(const Node& n) const { return {n.dos, n.dosSize}; }
  std::string_view HostOf(const Node& n) const { return texts_.At(n.hostAt, n.hostSize); }
  // A node's id with its HashOf(parent, dos), so that probing compares hashes in the index
  // before it looks at a node.
  struct Slot {
    std::uint32_t id = kNone;
    std::uint32_t low = 0;
    bool empty() const { return id == kNone; }
    std::uint64_t hash() const { return low; }
  };
  // The low bits of a hash of `parent` and `dos`.
  static std::uint32_t HashOf(std::uint32_t parent, std::string_view dos) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ (std::uint64_t(parent) * 0x9E3779B97F4A7C15ull);
    for (char c : dos) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<std::uint32_t>(h ^ (h >> 29));
  }
  // Accepts the slot of `dos` below `parent`, of hash `hash`.
  struct Same {
    const KnownDirs& dirs;
    std::uint32_t parent;
    std::string_view dos;
    std::uint32_t hash;
    bool operator()(const Slot& slot) const {
      if (slot.low != hash) return false;
      const Node& n = dirs.nodes_[slot.id];
      return n.parent == parent && dirs.DosOf(n) == dos;
    }
  };
  void AppendHost(std::uint32_t node, std::string& out) const;
  // The node of `dos` below `parent` by the index, every node put in it first; kNone when
  // there is none.
  std::uint32_t Indexed(std::uint32_t parent, std::string_view dos) const;
  // Puts the nodes from indexed_ on into the index.
  void IndexAll() const;
  // Node `id`, listed again with host name `host`.
  std::uint32_t Again(std::uint32_t id, std::string_view host);
  // A new node of `dos` below `parent`, not in the index.
  std::uint32_t NewNode(std::uint32_t parent, std::string_view dos, std::string_view host);

  // A run of sub-directories added to one parent that had none are not looked for in the
  // index (none of them can be there) but among themselves, while they are few.
  static constexpr std::size_t kRunScan = 32;

  std::vector<Node> nodes_;
  Texts texts_;  // the nodes' host names
  std::size_t replacedText_ = 0;  // in texts_, of host names changed since
  // The nodes by parent and DOS name, so that a look-up compares names in place and an
  // insert allocates nothing but the node's own texts. The nodes from indexed_ on are put in
  // only when a look-up needs the index: a walk that finds every directory by its hint never
  // builds it.
  mutable ProbeTable<Slot> index_;
  mutable std::uint32_t indexed_ = 1;
  // The run being added: nodes from runStart_ on are all of parent runParent_, which had
  // none before them; kNone when there is none.
  std::uint32_t runParent_ = kNone;
  std::uint32_t runStart_ = 0;
  std::uint32_t generation_ = 0;
  std::uint64_t hostChanges_ = 0;
  mutable std::vector<std::string> lastParts_;  // the path FindNode looked up last
  mutable std::vector<std::uint32_t> lastNodes_;
};

}  // namespace talveno
