// The DOS side of names and paths, shared by every Dos implementation: file masks, the rule
// that keeps a host name as its own DOS name, the ~N aliases of the others, and the splitting
// of DOS path texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace talveno::dosnames {

using talveno::UpToNul;

// ASCII letters folded to upper case, as DOS compares names.
inline char Fold(char c) { return UpperAscii(c); }
inline std::string Fold(std::string_view text) { return UpperAscii(text); }
bool EqualNoCase(std::string_view a, std::string_view b);

// True when DOS name `name` matches `mask`, case-insensitively: "*" any run of characters,
// "?" one character; a mask ending in ".*" also matches the names without a dot that its
// stem matches (so "*.*" matches every name); a mask ending in "." matches only names without
// a dot ("*." every such name). "." and ".." match themselves, "*", "*.*" and ".*".
bool MatchMask(std::string_view mask, std::string_view name);

// Whether a search with attribute `searchAttr` returns an entry with attribute byte `attr`:
// hidden, system and directory entries only when the search names their bits, as DOS does.
bool SearchAdmits(std::uint8_t attr, int searchAttr);

// A host name that is its own DOS name: 1 to 12 characters, each printable ASCII other than
// blank and \ / : * ? " < > |, and not beginning with ".".
bool IsKeptName(std::string_view host);
// IsKeptName, and for a kept name whether it holds a "~", in one look at its bytes.
struct KeptLook {
  bool kept = false;
  bool tilde = false;
};
KeptLook LookAtName(std::string_view host);

// DOS names for the host names of one directory (any order; "." and ".." must not be among
// them). Parallel to `hosts`: an empty text for a kept name, else its alias in 8.3 shape,
// stem~N.ext, N the smallest number that collides (case-insensitively) with no kept name and
// no alias handed out before it; aliases go out in byte order of the host names, so the same
// set of names always gives the same aliases.
std::vector<std::string> AssignAliases(const std::vector<std::string_view>& hosts);

// An alias as a directory reader keeps it: its bytes in place (an alias has at most 15) and
// its length, 0 for a kept name.
struct ShortAlias {
  char text[15];
  std::uint8_t size;
  std::string_view view() const { return {text, size}; }
};
// The aliases as AssignAliases gives them, from the names sorted out already: `aliased` the names that are not kept, which
// `out` gets the aliases of, in the same order; `keptWithTilde` the kept names with a "~"
// (the only kept names an alias can meet). The other kept names play no part.
void AssignAliases(const std::vector<std::string_view>& aliased,
                   const std::vector<std::string_view>& keptWithTilde,
                   std::vector<ShortAlias>& out);

// A DOS path text taken apart: an optional drive prefix "X:", whether it starts at the root,
// and its components ("\" and "/" both separate; empty components are dropped).
struct DosPath {
  int drive = -1;  // 0 = A; -1 when the text names no drive (the current drive)
  bool absolute = false;
  bool trailingSeparator = false;  // the text ends in "\" or "/" (after a component)
  std::vector<std::string_view> parts;
};
DosPath SplitPath(std::string_view text);
// The same into `out`, whose storage is used again.
void SplitPath(std::string_view text, DosPath& out);

// Applies the components to `dir` (a directory as DOS components from the root): "." stays,
// ".." climbs, any other is appended. False when ".." would climb above the root.
bool ApplyParts(std::vector<std::string>& dir, const std::vector<std::string_view>& parts);

}  // namespace talveno::dosnames
