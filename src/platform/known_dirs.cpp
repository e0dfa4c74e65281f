// The known directories' nodes, host texts and index: inserting, growing and path building.
#include "platform/known_dirs.h"

namespace talveno {

void KnownDirs::Clear() {
  nodes_.assign(1, Node{});
  texts_.Clear();
  replacedText_ = 0;
  index_.Reset(0);  // grown as nodes come: most drives never hold one
  indexed_ = 1;
  runParent_ = kNone;
  runStart_ = 0;
  lastParts_.clear();
  lastNodes_.clear();
  ++generation_;
}

std::uint32_t KnownDirs::Add(std::uint32_t parent, std::string_view dos, std::string_view host) {
  // kNone, or a node of the numbering before the last Clear (which an Add may make).
  if (parent >= nodes_.size()) return kNone;
  // A name longer than a node holds is no DOS name a listing gives: left unknown.
  if (dos.size() > kDosMax || host.size() > kHostMax) return kNone;
  // Stale names of a changing tree: start over.
  if (nodes_.size() >= kMaxNodes || texts_.Full() || replacedText_ > kMaxReplacedText) {
    Clear();
    return kNone;
  }
  if (parent == runParent_ && nodes_.size() - runStart_ < kRunScan) {
    for (std::size_t i = runStart_; i < nodes_.size(); ++i)
      if (DosOf(nodes_[i]) == dos) return Again(static_cast<std::uint32_t>(i), host);
    return NewNode(parent, dos, host);
  }
  if (!nodes_[parent].hasChildren) {
    runParent_ = parent;
    runStart_ = static_cast<std::uint32_t>(nodes_.size());
    return NewNode(parent, dos, host);
  }
  runParent_ = kNone;
  IndexAll();
  const std::uint32_t hash = HashOf(parent, dos);
  bool added;
  Slot& slot = index_.Insert(hash, Same{*this, parent, dos, hash}, added);
  if (!added) return Again(slot.id, host);
  const std::uint32_t id = NewNode(parent, dos, host);
  slot = Slot{id, hash};
  indexed_ = id + 1;
  return id;
}

std::uint32_t KnownDirs::Again(std::uint32_t id, std::string_view host) {
  Node& n = nodes_[id];
  if (HostOf(n) != host) {
    replacedText_ += n.hostSize;
    n.hostAt = texts_.Put(host);
    n.hostSize = static_cast<std::uint16_t>(host.size());
    ++hostChanges_;
  }
  return id;
}

std::uint32_t KnownDirs::NewNode(std::uint32_t parent, std::string_view dos,
                                 std::string_view host) {
  const auto id = static_cast<std::uint32_t>(nodes_.size());
  Node& n = nodes_.emplace_back();
  n.parent = parent;
  n.hostAt = texts_.Put(host);
  n.hostSize = static_cast<std::uint16_t>(host.size());
  n.dosSize = static_cast<std::uint8_t>(dos.size());
  std::memcpy(n.dos, dos.data(), dos.size());
  nodes_[parent].hasChildren = true;
  return id;
}

std::uint32_t KnownDirs::Indexed(std::uint32_t parent, std::string_view dos) const {
  IndexAll();
  const std::uint32_t hash = HashOf(parent, dos);
  const Slot* slot = index_.Find(hash, Same{*this, parent, dos, hash});
  return slot ? slot->id : kNone;
}

void KnownDirs::IndexAll() const {
  // No two nodes share a parent and a name: each goes into a slot of its own, whose probe is
  // fetched a few nodes ahead.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = nodes_.size();
  auto hashOf = [this](std::size_t i) { return HashOf(nodes_[i].parent, DosOf(nodes_[i])); };
  for (std::size_t i = indexed_; i < n; ++i) {
    if (i + kAhead < n) index_.Prefetch(hashOf(i + kAhead));
    const std::uint32_t hash = hashOf(i);
    bool added;
    index_.Insert(hash, [](const Slot&) { return false; }, added) =
        Slot{static_cast<std::uint32_t>(i), hash};
  }
  indexed_ = static_cast<std::uint32_t>(n);
}

std::string KnownDirs::HostPath(std::uint32_t node) const {
  std::size_t length = 0;
  for (std::uint32_t n = node; n != kRoot && n != kNone; n = nodes_[n].parent)
    length += nodes_[n].hostSize + 1u;
  std::string host;
  host.reserve(length);
  AppendHost(node, host);
  return host;
}

std::uint32_t KnownDirs::Texts::Put(std::string_view t) {
  if (blocks_.empty() || kBlock - used_ <= t.size()) {  // a start is always in its block
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  const auto at = static_cast<std::uint32_t>(((blocks_.size() - 1) << kShift) | used_);
  if (!t.empty()) std::memcpy(blocks_.back().get() + used_, t.data(), t.size());
  used_ += t.size();
  return at;
}

void KnownDirs::AppendHost(std::uint32_t node, std::string& out) const {
  if (node == kRoot) return;
  AppendHost(nodes_[node].parent, out);
  if (!out.empty()) out += '/';
  out += HostOf(nodes_[node]);
}

}  // namespace talveno
