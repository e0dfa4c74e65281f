// A small in-memory drive C: for the scan tests: directories list their entries in exactly
// the order they were added, "." and ".." lead in every directory but the root, and a search
// can be made to fail at its first or at a later entry.
#pragma once

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace talveno::testing {

class TreeDos : public NullDos {
 public:
  struct Entry {
    std::string name;
    std::uint8_t attr = dosattr::Archive;
    std::uint64_t size = 0;
    std::uint16_t date = 0x1AE4;  // 1993-07-04
    std::uint16_t time = 0x747D;  // 14:35:58
  };

  TreeDos() { dirs["\\"]; }

  // Adds directory `path` (such as \DOS\BIN) to its parent's listing; the parent must exist.
  Entry& Dir(const std::string& path, std::uint8_t attr = dosattr::Directory) {
    const std::size_t cut = path.rfind('\\');
    const std::string parent = cut == 0 ? "\\" : path.substr(0, cut);
    dirs.at(parent).push_back({path.substr(cut + 1), attr, 0});
    dirs[path];
    return dirs.at(parent).back();
  }
  // Adds a file to the listing of directory `dir`.
  Entry& File(const std::string& dir, const std::string& name, std::uint64_t size = 0,
              std::uint8_t attr = dosattr::Archive) {
    dirs.at(dir).push_back({name, attr, size});
    return dirs.at(dir).back();
  }

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    specs.emplace_back(spec);
    attrs.push_back(attr);
    if (onFind) onFind(std::string(spec));
    rec.search.reset();
    const std::string text(spec);
    if (auto f = failFirst.find(text); f != failFirst.end()) return Fail(f->second);
    if (text.size() < 2 || std::toupper(static_cast<unsigned char>(text[0])) != 'C' ||
        text[1] != ':') {
      return Fail({doserr::InvalidDrive, 8, 3});
    }
    const std::size_t cut = text.rfind('\\');
    if (cut == std::string::npos || cut < 2) return Fail({doserr::PathNotFound, 8, 3});
    const std::string dir = cut == 2 ? "\\" : text.substr(2, cut - 2);
    const std::string mask = text.substr(cut + 1);
    auto d = dirs.find(dir);
    if (d == dirs.end()) return Fail({doserr::PathNotFound, 8, 3});
    auto search = std::make_shared<Search>();
    search->spec = text;
    if (dir != "\\") {
      search->entries.push_back({".", dosattr::Directory, 0});
      search->entries.push_back({"..", dosattr::Directory, 0});
    }
    for (const Entry& e : d->second) {
      if (Matches(mask, e.name)) search->entries.push_back(e);
    }
    if (search->entries.empty()) return Fail({doserr::NoMoreFiles, 1, 4});
    rec.search = search;
    return Deliver(*search, rec);
  }

  bool FindNext(FindRecord& rec) override {
    auto search = std::static_pointer_cast<Search>(rec.search);
    if (!search) return Fail({doserr::NoMoreFiles, 1, 4});
    if (auto f = failNext.find(search->spec);
        f != failNext.end() && search->next == f->second.first) {
      return Fail(f->second.second);
    }
    if (search->next >= search->entries.size()) return Fail({doserr::NoMoreFiles, 1, 4});
    return Deliver(*search, rec);
  }

  DosError ExtendedError() const override { return last; }

  bool Capacity(int drive, double& bytes) override {
    capacityDrives.push_back(drive);
    if (capacityFails) return Fail({doserr::InvalidDrive, 8, 3});
    bytes = capacity;
    return true;
  }

  std::map<std::string, std::vector<Entry>> dirs;
  std::map<std::string, DosError> failFirst;  // spec -> error of its find first
  // spec -> (number of entries delivered, error of the find next that follows them)
  std::map<std::string, std::pair<std::size_t, DosError>> failNext;
  std::function<void(const std::string&)> onFind;  // called at every find first
  std::vector<std::string> specs;                 // every find first, in order
  std::vector<int> attrs;
  std::vector<int> capacityDrives;
  double capacity = 1e9;
  bool capacityFails = false;

 private:
  struct Search {
    std::string spec;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };

  bool Fail(DosError e) {
    last = e;
    return false;
  }
  bool Deliver(Search& search, FindRecord& rec) {
    const Entry& e = search.entries[search.next++];
    rec.name = e.name;
    rec.attr = e.attr;
    rec.size = e.size;
    rec.date = e.date;
    rec.time = e.time;
    return true;
  }
  // DOS wildcards, case-insensitive: "*" any run, "?" one character; "*.*" every name.
  static bool Matches(std::string_view mask, std::string_view name) {
    if (mask == "*.*") return true;
    if (mask.empty()) return name.empty();
    if (mask[0] == '*') {
      for (std::size_t k = 0; k <= name.size(); ++k) {
        if (Matches(mask.substr(1), name.substr(k))) return true;
      }
      return false;
    }
    if (name.empty()) return false;
    if (mask[0] != '?' && std::toupper(static_cast<unsigned char>(mask[0])) !=
                              std::toupper(static_cast<unsigned char>(name[0]))) {
      return false;
    }
    return Matches(mask.substr(1), name.substr(1));
  }

  DosError last;
};

}  // namespace talveno::testing
