// The name table of one host directory: adding names, their aliases, and finding an entry.
#include "platform/name_table.h"

#include <algorithm>
#include <limits>

namespace talveno {

bool NameTable::Add(std::string_view host) {
  if (blob_.size() + host.size() + 1 > std::numeric_limits<std::uint32_t>::max() ||
      host.size() > std::numeric_limits<std::uint16_t>::max())
    return false;
  const dosnames::KeptLook look = dosnames::LookAtName(host);
  at_.push_back(Item{static_cast<std::uint32_t>(blob_.size()),
                     static_cast<std::uint16_t>(host.size()),
                     static_cast<std::uint8_t>((look.kept ? kKept : 0) | (look.tilde ? kTilde : 0))});
  unkept_ += !look.kept;
  blob_.append(host);
  blob_.push_back('\0');
  index_.clear();
  return true;
}

void NameTable::Alias() const {
  aliasesOwed_ = false;
  aliases_.clear();
  aliasOf_.clear();
  if (unkept_ == 0) return;
  // The names that take an alias, and the kept ones with a "~" that an alias must differ
  // from: the others play no part. Kept from call to call on each thread for their storage,
  // up to a size.
  thread_local std::vector<std::string_view> hosts, tilde;
  thread_local std::vector<std::uint32_t> entries;
  hosts.clear();
  tilde.clear();
  entries.clear();
  for (std::size_t i = 0; i < at_.size(); ++i) {
    const std::uint8_t look = at_[i].look;
    if (look & kTilde) {
      tilde.push_back(Host(i));
    } else if (!(look & kKept)) {
      hosts.push_back(Host(i));
      entries.push_back(static_cast<std::uint32_t>(i));
    }
  }
  dosnames::AssignAliases(hosts, tilde, aliases_);
  aliasOf_.assign(at_.size(), 0);
  for (std::size_t k = 0; k < entries.size(); ++k)
    aliasOf_[entries[k]] = static_cast<std::uint32_t>(k + 1);
  index_.clear();
  constexpr std::size_t kKeptScratch = 65536;
  if (hosts.capacity() > kKeptScratch) {
    std::vector<std::string_view>().swap(hosts);
    std::vector<std::uint32_t>().swap(entries);
  } else {
    hosts.clear();  // they view into the table
  }
  if (tilde.capacity() > kKeptScratch) {
    std::vector<std::string_view>().swap(tilde);
  } else {
    tilde.clear();
  }
}

void NameTable::Lean() {
  if (!aliasOf_.empty()) {
    std::vector<dosnames::ShortAlias>().swap(aliases_);
    std::vector<std::uint32_t>().swap(aliasOf_);
    aliasesOwed_ = true;
  }
  std::vector<std::uint32_t>().swap(index_);
  blob_.shrink_to_fit();
  at_.shrink_to_fit();
}

std::string_view NameTable::Host(std::size_t i) const {
  return std::string_view(blob_.data() + at_[i].at, at_[i].hostLen);
}

std::string_view NameTable::Dos(std::size_t i) const {
  if (aliasesOwed_ && !Kept(i)) Alias();
  const std::uint32_t alias = i < aliasOf_.size() ? aliasOf_[i] : 0;
  return alias != 0 ? aliases_[alias - 1].view() : Host(i);
}

namespace {

// Orders DOS names as the lookup index does: folded, then by the host names' bytes.
int CompareFolded(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(dosnames::Fold(a[i]));
    unsigned char y = static_cast<unsigned char>(dosnames::Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::size_t NameTable::FindKept(std::string_view dos) const {
  std::size_t found = npos;
  for (std::size_t i = 0; i < at_.size(); ++i) {
    const std::string_view host = Host(i);
    if (!dosnames::EqualNoCase(host, dos)) continue;
    // An entry with an alias (or one owed) is not found by its host name.
    const bool hasAlias = aliasesOwed_ ? !Kept(i) : i < aliasOf_.size() && aliasOf_[i] != 0;
    if (hasAlias) continue;
    if (host == dos) return i;
    if (found == npos || host < Host(found)) found = i;
  }
  return found;
}

std::size_t NameTable::Find(std::string_view dos) const {
  if (at_.empty()) return npos;
  if (index_.size() != at_.size() && scans_ < kScansBeforeIndex &&
      dos.find('~') == std::string_view::npos) {
    ++scans_;
    return FindKept(dos);
  }
  if (aliasesOwed_) Alias();
  if (index_.size() != at_.size()) {
    index_.resize(at_.size());
    for (std::uint32_t i = 0; i < index_.size(); ++i) index_[i] = i;
    std::sort(index_.begin(), index_.end(), [this](std::uint32_t a, std::uint32_t b) {
      int c = CompareFolded(Dos(a), Dos(b));
      return c != 0 ? c < 0 : Host(a) < Host(b);
    });
  }
  auto first = std::lower_bound(index_.begin(), index_.end(), dos, [this](std::uint32_t e, std::string_view key) {
    return CompareFolded(Dos(e), key) < 0;
  });
  if (first == index_.end() || CompareFolded(Dos(*first), dos) != 0) return npos;
  for (auto it = first; it != index_.end() && CompareFolded(Dos(*it), dos) == 0; ++it)
    if (Dos(*it) == dos) return *it;
  return *first;
}

std::size_t NameTable::FindHost(std::string_view host) const {
  for (std::size_t i = 0; i < at_.size(); ++i)
    if (Host(i) == host) return i;
  return npos;
}

}  // namespace talveno
