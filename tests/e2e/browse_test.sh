#!/usr/bin/env bash
# Browsing the example drive: the list rows character for character, F2 into a directory,
# Shift-F2 back and up to the root alone, F2 down again, F6 between the two percentage bases,
# and r re-reading a changed tree.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
make_example_tree "$t"
new_session browse 80 25

clock='[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
heads_used='Directory       Size        Date       Time  Att   Files     Dirs  % Used Space'
heads_total='Directory       Size        Date       Time  Att   Files     Dirs % Total Space'
dos=$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')
util=$(list_row '\UTIL' 57B 5-03-07 09:05:00 '' 3 2 '  4.8%')

# wait_list WHAT TOP BOTTOM ROW...: the top line's message, the bottom line and list rows 3 on
# (the rows after the given ones blank).
wait_list() {
  local what=$1 top=$2 bottom=$3 r=3 want
  shift 3
  wait_row_has 1 "^TALVENO 1\\.1   $top +$clock\$" "$what: top line"
  wait_row 25 "$bottom" "$what: bottom line"
  for want in "$@"; do
    wait_row "$r" "$want" "$what: list row $r"
    r=$((r + 1))
  done
  for ((; r <= 23; r++)); do wait_row "$r" "" "$what: row $r is not blank"; done
}

start_talveno "$t"
wait_list "the first list" 'Directory: \\' 'Press F1 for help' "$dos" "$util"
wait_row 2 "$heads_used"
wait_row 24 ""
wait_bar 3
ok "the example's rows at their columns"

# F2 on \DOS (the bar's row): its one sub-directory.
keys F2
wait_list "F2 into \\DOS" 'Directory: \\DOS' 'Directory Information Displayed' \
  "$(list_row '\BIN' 11B 99-12-31 23:59:58 '' 2 1 '  0.9%')"
wait_bar 3
keys S-F2
wait_list "Shift-F2 from \\DOS" 'Directory: \\' 'Directory Information Displayed' "$dos" "$util"
wait_bar 3
keys S-F2
wait_list "Shift-F2 from the root's list" 'Directory:' 'Directory Information Displayed' \
  "$(list_row '\' 1K '' '' '' 10 6 '100%')"
keys F2
wait_list "F2 on the root" 'Directory: \\' 'Directory Information Displayed' "$dos" "$util"
# The second row, \UTIL, and its two; Shift-F2 puts the bar back on row 3, not on \UTIL.
keys Down
wait_bar 4
keys F2
wait_list "F2 into \\UTIL" 'Directory: \\UTIL' 'Directory Information Displayed' \
  "$(list_row '\NC' 5B 1-02-03 04:05:06 '' 1 0 '  0.4%')" \
  "$(list_row '\ZIP' 2B 1-02-03 04:05:06 '' 1 0 '  0.1%')"
wait_bar 3
keys S-F2
wait_list "Shift-F2 from \\UTIL" 'Directory: \\' 'Directory Information Displayed' "$dos" "$util"
wait_bar 3
ok "F2, Shift-F2 to the root alone, F2 back"

# F6: the share of the drive's capacity (a few bytes of a whole file system: 0.0), the heading
# at columns 67 to 79; the bar keeps its row. F6 again: back to the share of the bytes found.
keys Down
wait_bar 4
keys F6
wait_row 2 "$heads_total" "F6: heading"
wait_list "F6" 'Directory: \\' 'Press F1 for help' \
  "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  0.0%')" \
  "$(list_row '\UTIL' 57B 5-03-07 09:05:00 '' 3 2 '  0.0%')"
wait_bar 4
keys F6
wait_row 2 "$heads_used" "F6 twice: heading"
wait_list "F6 twice" 'Directory: \\' 'Press F1 for help' "$dos" "$util"
wait_bar 4
ok "F6 both ways"

# r: a new directory holding 1168 bytes doubles the drive's total.
mkdir "$t/NEW"
file_of "$t/NEW/BIG.DAT" 1168
touch -d '2024-02-29 23:00:00' "$t/NEW"
keys r
wait_list "r" 'Directory: \\' 'Press F1 for help' \
  "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  4.7%')" \
  "$(list_row '\NEW' 1K 24-02-29 23:00:00 '' 1 0 ' 50%')" \
  "$(list_row '\UTIL' 57B 5-03-07 09:05:00 '' 3 2 '  2.4%')"
wait_bar 3
keys S-F2
wait_list "Shift-F2 after r" 'Directory:' 'Directory Information Displayed' \
  "$(list_row '\' 2K '' '' '' 11 7 '100%')"
ok "r re-reads the changed tree"

confirm_exit
echo "PASS"
