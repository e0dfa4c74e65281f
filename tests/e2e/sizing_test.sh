#!/usr/bin/env bash
# The sizing command of TALVENO.DOC (and the README, which must hold the same lines) prints the
# /NP and /NF a tree needs: the program lists the tree with them, and one less of either ends
# the scan with that table full. The tree has a hidden directory and a link to a directory (not
# one to count), and its largest directory is below the top, where a listing holds "." and "..".
source "$(dirname "$0")/lib.sh"
need_talveno

src=$(cd "$(dirname "$0")/../.." && pwd)
sizing() { sed -n "/^ *find \. -xdev/,/}'\$/p" "$1"; }
cmd=$(sizing "$src/doc/TALVENO.DOC")
[ -n "$cmd" ] || fail "no sizing command in TALVENO.DOC"
# The README indents its copy by a different amount; the lines must be the same.
strip() { sed 's/^    //'; }
[ "$(sizing "$src/README.md" | strip)" = "$(printf '%s\n' "$cmd" | strip)" ] ||
  fail "the README's sizing command differs from TALVENO.DOC's"

t=$work/tree
mkdir "$t" || fail "cannot build the tree"
write_cfg "$t"
for ((i = 1; i <= 30; i++)); do mkdir "$t/D$i"; done
mkdir "$t/.hidden" "$t/D5/A" "$t/D5/B"
ln -s D1 "$t/LINK"
for ((i = 1; i <= 70; i++)); do : >"$t/D5/F$i"; done
# 34 directories with the top; D5 holds 72 entries and lists 74.
got=$(cd "$t" && bash -c "$cmd") || fail "the sizing command failed"
[ "$got" = "/NP:34 /NF:74" ] || fail "the sizing command printed '$got', not '/NP:34 /NF:74'"
ok "the sizing command prints $got"

new_session sizing 80 25
start_talveno "$t" -- /NP:34 /NF:74
wait_row 25 'Press F1 for help' "no list with the printed switches"
confirm_exit "with the printed switches"
ok "the tree lists with the printed switches"

start_talveno "$t" -- /NP:33 /NF:74
wait_row 1 'Number of paths exceeded 33 - Use /NP: to expand internal table size' "/NP:33"
wait_exit 1 "/NP:33"
start_talveno "$t" -- /NP:34 /NF:73
wait_row 1 'Number of files exceeded 73 - Use /NF: to expand internal table size' "/NF:73"
wait_exit 1 "/NF:73"
ok "one less of either fills its table"
echo "PASS"
