// An in-memory DOS tree for tests, with chosen failures of its calls and searches.
#include "platform/memdos.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "platform/dos_listing.h"
#include "platform/dos_names.h"

namespace talveno {

namespace {

// Answers DOS calls from a tree of nodes held per drive letter. Paths are resolved in two steps:
// Locate turns text into components below a root, using that drive's current directory, and Walk
// follows the components to a node. A search copies its matching entries at find first and hands
// them out one per call, so later changes to the tree do not reach it. DOS calls that return false
// leave their error in one shared field, which ExtendedError reads, while ReadFile and ReplaceFile
// report by code or text.
constexpr DosError kNoMoreFiles{doserr::NoMoreFiles, 8, 3};
constexpr DosError kPathNotFound{doserr::PathNotFound, 8, 3};
constexpr DosError kInvalidDrive{doserr::InvalidDrive, 8, 3};

// A root is the node without a parent, and several methods rely on that to tell it apart. Children
// are held by pointer, so a node keeps its address, and its children's `parent` stays good, when
// the vector grows.
struct Node {
  std::string name;
  std::uint8_t attr = dosattr::Directory;
  std::uint16_t date = 0, time = 0;
  std::string content;
  // Held apart from `content`: AddFile can state a size with no bytes behind it. Listings show
  // this size, reads return the content.
  std::uint64_t size = 0;
  std::uint64_t linkIno = 0;  // 0, or the identity of a file with several names
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;  // in the order they were added

  bool IsDir() const { return attr & dosattr::Directory; }
  Node* Child(std::string_view n) const {
    for (const auto& c : children)
      if (dosnames::EqualNoCase(c->name, n)) return c.get();
    return nullptr;
  }
};

struct Failure {
  DosError err;
  // How many entries are delivered before `err`; 0 fails find first itself.
  int after = 0;
};

struct Search final : SearchState {
  std::vector<ListedEntry> entries;
  std::size_t next = 0;
  bool failing = false;
  Failure failure;
};

}  // namespace

struct MemoryDos::Impl {
  std::array<std::unique_ptr<Node>, 26> roots;
  // Components below each drive's root, spelled as the nodes are; empty means the root.
  std::array<std::vector<std::string>, 26> cwd;
  std::array<double, 26> capacity{};
  // Counted from 0 for A, so 2 is C.
  int current = 2;
  DosError last;
  std::map<std::string, Failure> searchFailures;  // by folded directory path, C:\DOS
  std::map<Call, DosError> callFailures;
  int readFailure = 0;
  std::string replaceFailure;

  // Returns false so that a caller can record the error and give up in one statement.
  bool Fail(DosError e) {
    last = e;
    return false;
  }

  // Drive and directory components of a path text; false when the drive has no root or
  // the path climbs above it.
  bool Locate(std::string_view text, int& d, std::vector<std::string>& full, bool& trailing) {
    dosnames::DosPath p = dosnames::SplitPath(text);
    d = p.drive < 0 ? current : p.drive;
    trailing = p.trailingSeparator;
    if (d < 0 || d >= 26 || !roots[d]) return Fail(kInvalidDrive);
    // A relative path starts at the current directory of the drive it names, which need not be the
    // current drive.
    full = p.absolute ? std::vector<std::string>() : cwd[d];
    if (!dosnames::ApplyParts(full, p.parts)) return Fail(kPathNotFound);
    return true;
  }

  // The node at `parts` below the root of drive `d`; null when a component is missing or
  // not a directory on the way.
  Node* Walk(int d, const std::vector<std::string>& parts, std::vector<std::string>* names = nullptr) {
    Node* n = roots[d].get();
    for (std::size_t i = 0; i < parts.size() && n; ++i) {
      // Tested before each step down, so the last component may be a file; callers that need a
      // directory check the result themselves.
      if (!n->IsDir()) return nullptr;
      n = n->Child(parts[i]);
      if (n && names) names->push_back(n->name);
    }
    return n;
  }

  // FailSearch and FindFirst both build their keys here, so case does not matter: drive 2 with
  // "dos", "sub" gives C:\DOS\SUB, and no parts give C:\.
  static std::string DirKey(int d, const std::vector<std::string>& parts) {
    std::string key = std::string(1, static_cast<char>('A' + d)) + ":";
    for (const std::string& p : parts) key += "\\" + dosnames::Fold(p);
    if (parts.empty()) key += "\\";
    return key;
  }

  // Finds the node at `path`, adding each missing component as a directory. Nodes already there
  // keep their date, and a path with no components yields the root, which is why callers test
  // `parent`.
  Node* Make(std::string_view path, std::uint16_t date, std::uint16_t time) {
    int d;
    std::vector<std::string> full;
    bool trailing;
    if (!Locate(path, d, full, trailing)) return nullptr;
    Node* n = roots[d].get();
    for (const std::string& part : full) {
      Node* c = n->Child(part);
      if (!c) {
        auto made = std::make_unique<Node>();
        made->name = part;
        made->date = date;
        made->time = time;
        made->parent = n;
        c = made.get();
        n->children.push_back(std::move(made));
      }
      n = c;
    }
    return n;
  }

  static ListedEntry Describe(const Node& n, std::string_view name) {
    ListedEntry e;
    e.name.assign(name);
    e.attr = n.attr;
    e.date = n.date;
    e.time = n.time;
    e.size = n.size;
    if (n.linkIno != 0) {
      // One fixed device for the whole tree, so entries with the same `linkIno` agree in both
      // fields.
      e.linkDev = 1;
      e.linkIno = n.linkIno;
    }
    return e;
  }

  bool Deliver(Search& s, FindRecord& rec) {
    // Tested before the end of the list: with two entries and `after` 2, the third call gives the
    // chosen error rather than "no more files". With `after` 3 the list ends first and the error
    // never shows.
    if (s.failing && s.next == static_cast<std::size_t>(s.failure.after)) return Fail(s.failure.err);
    if (s.next >= s.entries.size()) return Fail(kNoMoreFiles);
    // The entry is moved out, so each one can be delivered only once.
    PutEntry(std::move(s.entries[s.next++]), rec);
    return true;
  }

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) {
    // Dropped first, so a find first that fails leaves no older search to continue.
    rec.search.reset();
    dosnames::DosPath p = dosnames::SplitPath(spec);
    std::string mask;
    // The last component is the mask: C:\DOS\*.EXE searches DOS for *.EXE. After a trailing
    // separator the mask stays empty and nothing is listed.
    if (!p.trailingSeparator && !p.parts.empty()) {
      mask = std::string(p.parts.back());
      p.parts.pop_back();
    }
    int d = p.drive < 0 ? current : p.drive;
    if (d < 0 || d >= 26 || !roots[d]) return Fail(kInvalidDrive);
    std::vector<std::string> dir = p.absolute ? std::vector<std::string>() : cwd[d];
    if (!dosnames::ApplyParts(dir, p.parts)) return Fail(kPathNotFound);
    Node* n = Walk(d, dir);
    if (!n || !n->IsDir()) return Fail(kPathNotFound);

    auto s = std::make_shared<Search>();
    if (auto f = searchFailures.find(DirKey(d, dir)); f != searchFailures.end()) {
      s->failing = true;
      s->failure = f->second;
    }
    auto add = [&](const Node& node, std::string_view name) {
      if (dosnames::MatchMask(mask, name) && dosnames::SearchAdmits(node.attr, attr))
        s->entries.push_back(Describe(node, name));
    };
    if (!mask.empty()) {
      if (n->parent) {
        add(*n, ".");
        add(*n->parent, "..");
        // Only the two dot entries are in the list yet. They show as plain directories, though the
        // filter judged them by their nodes' own attributes.
        for (ListedEntry& e : s->entries) e.attr = dosattr::Directory;
      }
      for (const auto& c : n->children) add(*c, c->name);
    }
    if (!Deliver(*s, rec)) return false;
    rec.search = std::move(s);
    return true;
  }

  // The record must hold a search started by this class, since the cast is unchecked. Once a call
  // fails the search is dropped, and further calls report no more files.
  bool FindNext(FindRecord& rec) {
    auto s = std::static_pointer_cast<Search>(rec.search);
    if (!s) return Fail(kNoMoreFiles);
    if (!Deliver(*s, rec)) {
      rec.search.reset();
      return false;
    }
    return true;
  }

  // Nothing removes an entry, so a chosen failure repeats on every later call.
  bool Injected(Call c) {
    auto it = callFailures.find(c);
    if (it == callFailures.end()) return false;
    last = it->second;
    return true;
  }
};

MemoryDos::MemoryDos() : impl_(std::make_unique<Impl>()) {
  // Set for all 26 letters, so a drive added later has a capacity already.
  impl_->capacity.fill(100e6);
  AddDrive('C');
}
MemoryDos::~MemoryDos() = default;

void MemoryDos::AddDrive(char letter) {
  int d = dosnames::Fold(letter) - 'A';
  if (d < 0 || d >= 26 || impl_->roots[d]) return;
  impl_->roots[d] = std::make_unique<Node>();
}

void MemoryDos::AddDir(std::string_view path, std::uint16_t date, std::uint16_t time,
                       std::uint8_t attr) {
  // The root is left as it is. The date is set again below because Make does not touch a node that
  // exists.
  if (Node* n = impl_->Make(path, date, time); n && n->parent) {
    n->attr = static_cast<std::uint8_t>(attr | dosattr::Directory);
    n->date = date;
    n->time = time;
  }
}

void MemoryDos::AddFile(std::string_view path, std::uint64_t size, std::uint16_t date,
                        std::uint16_t time, std::uint8_t attr) {
  // A directory with children stays a directory; an empty one becomes a file.
  if (Node* n = impl_->Make(path, date, time); n && n->parent && n->children.empty()) {
    n->attr = static_cast<std::uint8_t>(attr & ~dosattr::Directory);
    n->size = size;
    n->date = date;
    n->time = time;
  }
}

void MemoryDos::Link(std::string_view path, std::uint64_t id) {
  int d;
  std::vector<std::string> full;
  bool trailing;
  if (!impl_->Locate(path, d, full, trailing)) return;
  if (Node* n = impl_->Walk(d, full); n && !n->IsDir()) n->linkIno = id;
}

void MemoryDos::SetContent(std::string_view path, std::string_view bytes) {
  // Creates the file or sets its size, and also resets an existing file's date, time and attribute
  // to AddFile's defaults. The directory test below matters when AddFile left a filled directory
  // alone.
  AddFile(path, bytes.size());
  int d;
  std::vector<std::string> full;
  bool trailing;
  if (!impl_->Locate(path, d, full, trailing)) return;
  if (Node* n = impl_->Walk(d, full); n && !n->IsDir()) n->content.assign(bytes);
}

std::string MemoryDos::Content(std::string_view path) const {
  int d;
  std::vector<std::string> full;
  bool trailing;
  if (!impl_->Locate(path, d, full, trailing)) return {};
  Node* n = impl_->Walk(d, full);
  return n && !n->IsDir() ? n->content : std::string();
}

void MemoryDos::SetCapacity(char drive, double bytes) {
  int d = dosnames::Fold(drive) - 'A';
  if (d >= 0 && d < 26) impl_->capacity[d] = bytes;
}

void MemoryDos::FailSearch(std::string_view dir, DosError err, int after) {
  int d;
  std::vector<std::string> full;
  bool trailing;
  // The directory need not exist yet. A relative `dir` is resolved now, so a later ChangeDir does
  // not move the failure.
  if (impl_->Locate(dir, d, full, trailing)) impl_->searchFailures[Impl::DirKey(d, full)] = {err, after};
}

void MemoryDos::FailCall(Call call, DosError err) { impl_->callFailures[call] = err; }
void MemoryDos::FailRead(int code) { impl_->readFailure = code; }
void MemoryDos::FailReplace(std::string why) { impl_->replaceFailure = std::move(why); }

bool MemoryDos::FindFirst(std::string_view spec, int attr, FindRecord& rec) {
  return impl_->FindFirst(spec, attr, rec);
}
bool MemoryDos::FindNext(FindRecord& rec) { return impl_->FindNext(rec); }
DosError MemoryDos::ExtendedError() const { return impl_->last; }

bool MemoryDos::CurrentDrive(int& drive) {
  if (impl_->Injected(Call::CurrentDrive)) return false;
  drive = impl_->current;
  return true;
}

bool MemoryDos::CurrentDir(int drive, std::string& dir) {
  if (impl_->Injected(Call::CurrentDir)) return false;
  // Here 0 means the current drive and 1 is A, so C is 3; Capacity and SetCurrentDrive count from
  // 0, where C is 2.
  int d = drive == 0 ? impl_->current : drive - 1;
  if (d < 0 || d >= 26 || !impl_->roots[d]) return impl_->Fail(kInvalidDrive);
  dir.clear();
  for (const std::string& p : impl_->cwd[d]) {
    if (!dir.empty()) dir += '\\';
    dir += p;
  }
  return true;
}

bool MemoryDos::Capacity(int drive, double& bytes) {
  if (impl_->Injected(Call::Capacity)) return false;
  if (drive < 0 || drive >= 26 || !impl_->roots[drive]) return impl_->Fail(kInvalidDrive);
  bytes = impl_->capacity[drive];
  return true;
}

bool MemoryDos::SetCurrentDrive(int drive) {
  if (drive < 0 || drive >= 26 || !impl_->roots[drive]) return impl_->Fail(kInvalidDrive);
  impl_->current = drive;
  return true;
}

bool MemoryDos::ChangeDir(std::string_view path) {
  int d;
  std::vector<std::string> full;
  bool trailing;
  dosnames::DosPath p = dosnames::SplitPath(path);
  if (!impl_->Locate(path, d, full, trailing)) return false;
  // A bare "C:" or an empty text would resolve to the current directory, but is refused as a path.
  // An invalid drive is reported before this.
  if (!p.absolute && p.parts.empty()) return impl_->Fail(kPathNotFound);
  std::vector<std::string> names;
  Node* n = impl_->Walk(d, full, &names);
  if (!n || !n->IsDir()) return impl_->Fail(kPathNotFound);
  // Takes the nodes' spelling, not the caller's: changing to "dos" where the node is DOS stores
  // DOS. The current drive does not change.
  impl_->cwd[d] = std::move(names);
  return true;
}

std::string MemoryDos::HostCurrentDir() {
  std::string dir;
  CurrentDir(0, dir);
  return std::string(1, static_cast<char>('A' + impl_->current)) + ":\\" + dir;
}

int MemoryDos::ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  if (impl_->readFailure) return impl_->readFailure;
  int d;
  std::vector<std::string> full;
  bool trailing;
  if (!impl_->Locate(path, d, full, trailing)) return trapcode::PathNotFound;
  if (full.empty()) return trapcode::PathFileAccess;
  std::string name = full.back();
  full.pop_back();
  // The parent is walked separately from the name, so that a missing directory and a missing file
  // give different codes.
  Node* dir = impl_->Walk(d, full);
  if (!dir || !dir->IsDir()) return trapcode::PathNotFound;
  Node* n = dir->Child(name);
  if (!n) return trapcode::FileNotFound;
  if (n->IsDir() || trailing) return trapcode::PathFileAccess;
  bytes = n->content.substr(0, maxBytes);
  return 0;
}

bool MemoryDos::ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) {
  std::string shown(dosnames::UpToNul(path));
  if (!impl_->replaceFailure.empty()) {
    why = impl_->replaceFailure;
    return false;
  }
  int d;
  std::vector<std::string> full;
  bool trailing;
  if (!impl_->Locate(path, d, full, trailing) || full.empty()) {
    why = "cannot write " + shown + ": No such file or directory";
    return false;
  }
  std::string name = full.back();
  full.pop_back();
  Node* dir = impl_->Walk(d, full);
  Node* old = dir && dir->IsDir() ? dir->Child(name) : nullptr;
  if (!dir || !dir->IsDir() || (old && old->IsDir())) {
    // `old` is set only when the parent is a directory, so here it can only be a directory in the
    // file's place.
    why = "cannot write " + shown + (old ? ": Is a directory" : ": No such file or directory");
    return false;
  }
  // Reports no failure of its own, so the checks above must come first.
  SetContent(path, bytes);
  return true;
}

}  // namespace talveno
