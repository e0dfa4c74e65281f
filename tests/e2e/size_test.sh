#!/usr/bin/env bash
# A terminal of 80x24: the program shows the size notice instead of its screen while it goes on
# working, on several lines when the terminal is narrower than it; grown to 80x25 the list is
# there, at the top-left, and answers keys.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
make_example_tree "$t"
new_session size 80 24

start_talveno "$t"
wait_for 'Terminal too small: need 80x25, have 80x24' "80x24 shows no size notice"
screen | grep -q 'Directory' && fail "the list shows on a terminal of 80x24"
# Narrower than the notice, its parts go on lines of their own.
tm resize-window -t "$session" -x 20 -y 10
wait_row 5 'Terminal too small:' "20x10: the notice's first line"
wait_row 6 '    need 80x25,' "20x10: the size needed"
wait_row 7 '     have 20x10' "20x10: the size it has"
tm resize-window -t "$session" -x 80 -y 25
wait_row 25 'Press F1 for help' "the list did not show at 80x25"
wait_row_has 1 '^TALVENO 1\.1   Directory: \\ ' "the top line is not on the first row at 80x25"
wait_row 3 "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')"
wait_bar 3
keys Down
wait_bar 4 "after the resize the keys do not reach the list"
confirm_exit
ok "the size notice at 80x24, the list at 80x25"
echo "PASS"
