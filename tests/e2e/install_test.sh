#!/usr/bin/env bash
# The install tree: `cmake --install` of the build directory into a fresh prefix puts the
# program, its manual page and its documents where GNUInstallDirs says, and the installed
# program lists a drive and ends as the built one does.
# Environment: TALVENO_BUILD_DIR, the build directory; TALVENO_CMAKE, the cmake that made it.
source "$(dirname "$0")/lib.sh"
need_talveno

build=${TALVENO_BUILD_DIR:?TALVENO_BUILD_DIR must name the build directory}
prefix=$work/prefix
"${TALVENO_CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed:"$'\n'"$(cat "$work/install.log")"
for f in bin/talveno share/man/man1/talveno.1 share/doc/talveno/TALVENO.DOC \
  share/doc/talveno/README.md; do
  [ -f "$prefix/$f" ] || fail "the install tree lacks $f:"$'\n'"$(cd "$prefix" && find . | sort)"
done
[ -x "$prefix/bin/talveno" ] || fail "the installed program is not executable"
ok "the install tree holds the program, the manual page and the documents"

if command -v man >/dev/null; then
  found=$(MANPATH=$prefix/share/man man -w talveno 2>&1)
  [ "$found" = "$prefix/share/man/man1/talveno.1" ] ||
    fail "man does not find the installed page: $found"
  ok "man finds the installed page"
fi

t=$work/drive
make_example_tree "$t"
new_session install 80 25
TALVENO_BIN=$prefix/bin/talveno start_talveno "$t"
wait_row 3 "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')" "the installed program's list"
confirm_exit "the installed program"
ok "the installed program lists the drive and exits with 0"
echo "PASS"
