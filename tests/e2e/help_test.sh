#!/usr/bin/env bash
# The help screens: F1 shows page 1, F1 again page 2, any other key returns to the list with
# the bottom line repainted; h shows page 1 and returns without repainting the bottom line.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
make_example_tree "$t"
new_session help 80 25
clock='[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
dos=$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')

page1() {
  wait_row_has 1 "^TALVENO 1\\.1   Help Screen +$clock\$" "$1: top line"
  wait_row 25 'Press F1 for next help screen' "$1: bottom line"
  wait_row 2 "" "$1: row 2"
  wait_row 3 '      F1            Help screen' "$1: first row"
  wait_row 7 '      F6            Toggle between % Used and % Total Space' "$1"
  wait_row 11 '      F10           Execute XSHELL.BAT (Your DOS shell program)' "$1"
  wait_row 13 '      F12           Exit' "$1: last row"
  wait_row 14 "" "$1: row 14"
  wait_colors 3 7 "93 40" "$1: page 1 is not yellow on black"
}

back_to_list() {
  wait_row 2 'Directory       Size        Date       Time  Att   Files     Dirs  % Used Space' "$1: headings"
  wait_row 3 "$dos" "$1: the list"
  wait_row 4 "$(list_row '\UTIL' 57B 5-03-07 09:05:00 '' 3 2 '  4.8%')" "$1: the list"
  wait_row 5 "" "$1: row 5"
  wait_row_has 1 "^TALVENO 1\\.1   Directory: \\\\ +$clock\$" "$1: top line"
  wait_bar 3 "$1: the bar"
  wait_row 24 "" "$1: the key that left help reached the list"
}

start_talveno "$t"
wait_row 3 "$dos"
keys F1
page1 "F1"
keys F1
wait_row 25 'Press any key to return' "F1 twice: bottom line"
wait_row 3 "" "page 2: row 3"
wait_row 4 '      Page Down     Scroll down one full page' "page 2: first row"
wait_row 10 '      Home          Move selection bar to first line on screen' "page 2"
wait_row 15 '      R             Re-read directory and file information' "page 2: last row"
wait_row 16 "" "page 2: row 16"
wait_colors 4 7 "93 40" "page 2 is not yellow on black"
keys F1
keys Down
back_to_list "a key after page 2"
wait_row 25 'Press F1 for help' "after F1: bottom line"
ok "F1, F1, a key"

keys h
page1 "h"
keys q
back_to_list "a key after h"
wait_row 25 'Press F1 for next help screen' "after h the bottom line was repainted"
ok "h, a key"

confirm_exit
echo "PASS"
