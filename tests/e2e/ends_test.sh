#!/usr/bin/env bash
# The ends that print: a rejected command line (plain lines below the command, the screen not
# cleared, exit 2), the files and the paths limits just past their edges (the three lines after
# the terminal is restored, exit 1; one entry fewer is browsed), and a drive letter without a
# root chosen on the configuration screen and re-read (the DOS report naming DirFetch, exit 1).
source "$(dirname "$0")/lib.sh"
need_talveno

new_session ends 80 25

# shows_after_end LINE...: the pane (with what scrolled off) holds these consecutive lines, the
# last of them followed by exit=1; the terminal is in its normal modes again.
shows_after_end() {
  local what=$1 got want
  shift
  wait_exit 1 "$what"
  want=$(printf '%s\n' "$@" exit=1)
  got=$(tm capture-pane -p -S -50 -t "$session" | grep -B$(($# )) -x 'exit=1' | tail -n $(($# + 1)))
  [ "$got" = "$want" ] || fail "$what: the lines before exit=1 are"$'\n'"$got"$'\n'"not"$'\n'"$want"
  check_terminal_sane "$what"
}

quit() {
  wait_row 25 'Press F1 for help' "$1: no list"
  confirm_exit "$1"
}

# 1. /NF:50: three plain lines, exactly these bytes, below the command; exit 2.
d=$work/switches
mkdir "$d"
write_cfg "$d"
report=$'NF:50 is Invalid\n      Number of Directory Entries Must Exceed  50 \nTALVENO aborted'
out=$(cd "$d" && "$TALVENO_BIN" /NF:50 </dev/null)
rc=$?
[ "$rc" = 2 ] || fail "/NF:50 outside a terminal ended with $rc, not 2"
[ "$out" = "$report" ] || fail "/NF:50 printed '$out'"
type_line "cd $(printf '%q' "$d"); T=$(printf '%q' "$TALVENO_BIN"); clear"
wait_row 1 'ready$' "the pane was not cleared"
cmd='echo "the line above"; "$T" /NF:50; echo "exit=$?"'
type_line "$cmd"
wait_exit 2 "/NF:50"
wait_row 1 "ready\$ $cmd" "/NF:50: the command line is gone (the screen was cleared)"
wait_row 2 'the line above' "/NF:50 cleared the screen"
wait_row 3 'NF:50 is Invalid'
wait_row 4 '      Number of Directory Entries Must Exceed  50'
wait_row 5 'TALVENO aborted'
wait_row 6 'exit=2'
check_terminal_sane "/NF:50"
ok "/NF:50: the plain report below the command, exit 2"

# 2. Files limit 51: a directory of 49 files has 51 entries with "." and "..", and is listed;
# one file more is one entry too many.
d=$work/files
mkdir -p "$d/MANY"
write_cfg "$d"
for ((i = 1; i <= 49; i++)); do : >"$d/MANY/F$i"; done
start_talveno "$d" -- /NF:51
quit "49 files with /NF:51"
: >"$d/MANY/F50"
start_talveno "$d" -- /NF:51
shows_after_end "50 files with /NF:51" \
  'Number of files exceeded 51 - Use /NF: to expand internal table size' \
  'as explained in TALVENO.DOC' 'TALVENO aborted'
ok "files limit"

# 3. Paths limit 21: the root and 20 directories fit; a 21st directory, one level down, not.
d=$work/paths
mkdir "$d"
write_cfg "$d"
for ((i = 1; i <= 20; i++)); do mkdir "$d/P$i"; done
start_talveno "$d" -- /np:21
quit "21 directories with /NP:21"
mkdir "$d/P7/DEEPER"
start_talveno "$d" -- /np:21
shows_after_end "22 directories with /NP:21" \
  'Number of paths exceeded 21 - Use /NP: to expand internal table size' \
  'as explained in TALVENO.DOC' 'TALVENO aborted'
ok "paths limit"

# 4. Drive Q: has no root: typed into the Drive Letter field (Tab seven times from Column
# Headings), it is scanned by r; the listing of Q:\*.* fails with DOS error 15.
d=$work/drive
make_example_tree "$d"
start_talveno "$d"
wait_row 25 'Press F1 for help'
keys F9
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "F9: no configuration screen"
keys Tab Tab Tab Tab Tab Tab Tab
wait_row 13 '                   >  Drive Letter C:' "seven Tabs did not reach Drive Letter"
keys q
wait_row 13 '                   >  Drive Letter Q:' "q did not make the drive Q:"
keys Escape
wait_row 25 'Press F1 for help' "Esc did not return to the list"
wait_row 3 "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')" "the list changed before r"
keys r
wait_exit 1 "r on drive Q:"
# The report is printed at the cursor over the scan's screen, so each line starts with its text.
pane=$(tm capture-pane -p -S -50 -t "$session")
mapfile -t got < <(printf '%s\n' "$pane" | grep -A4 '^FSpCopy\$ = ')
n=0
for want in 'FSpCopy$ = Q:\*.*' 'DOS call to get first file match failed' \
  'with return code  15 , Error class' 'code  8 , and recommended' \
  'action code  3 in module DirFetch'; do
  [ "${got[$n]:0:${#want}}" = "$want" ] ||
    fail "line $((n + 1)) of the DOS report is '${got[$n]:-}', not '$want'"$'\n'"$pane"
  n=$((n + 1))
done
check_terminal_sane "the DOS report"
ok "a drive without a root: the DOS report, exit 1"

echo "PASS"
