// The known directories' nodes, host texts and index: inserting, growing and path building.
#include "platform/known_dirs.h"

namespace talveno {

void KnownDirs::Clear() {
  nodes_.assign(1, Node{});
  texts_.Clear();
  replacedText_ = 0;
  index_.Reset(0);  // grown as nodes come: most drives never hold one
  lastParts_.clear();
  lastNodes_.clear();
  ++generation_;
}

std::uint32_t KnownDirs::Add(std::uint32_t parent, std::string_view dos, std::string_view host) {
  if (parent == kNone) return kNone;
  // A name longer than a node holds is no DOS name a listing gives: left unknown.
  if (dos.size() > kDosMax || host.size() > kHostMax) return kNone;
  // Stale names of a changing tree: start over.
  if (nodes_.size() >= kMaxNodes || texts_.Full() || replacedText_ > kMaxReplacedText) {
    Clear();
    return kNone;
  }
  const std::uint32_t hash = HashOf(parent, dos);
  bool added;
  Slot& slot = index_.Insert(hash, Same{*this, parent, dos, hash}, added);
  if (!added) {
    Node& n = nodes_[slot.id];
    if (HostOf(n) != host) {
      replacedText_ += n.hostSize;
      n.hostAt = texts_.Put(host);
      n.hostSize = static_cast<std::uint16_t>(host.size());
      ++hostChanges_;
    }
    return slot.id;
  }
  const auto id = static_cast<std::uint32_t>(nodes_.size());
  Node& n = nodes_.emplace_back();
  n.parent = parent;
  n.hostAt = texts_.Put(host);
  n.hostSize = static_cast<std::uint16_t>(host.size());
  n.dosSize = static_cast<std::uint8_t>(dos.size());
  std::memcpy(n.dos, dos.data(), dos.size());
  slot = Slot{id, hash};
  return id;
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
