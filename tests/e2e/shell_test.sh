#!/usr/bin/env bash
# Leaving for a shell: F10 runs XSHELL.BAT from PATH in the selected directory (the root entry
# included) and the list comes back unchanged; without XSHELL.BAT the interpreter's one-line
# complaint shows before the list returns. Shift-F10 shows its notice and starts $SHELL in the
# selected directory; leaving it brings the list back. On drive D:, chosen on the configuration
# screen and re-read, F10 runs in the selected directory of D:.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
make_example_tree "$t"
bin=$work/bin
rec=$work/rec
ddrive=$work/ddrive
mkdir "$bin" "$rec" "$ddrive" "$ddrive/GAMES"
# Batch files run through /bin/sh, so XSHELL.BAT needs no execute permission. It also writes
# a line on the terminal, which the exit must clear away.
printf 'pwd -P >>%q\necho "xshell ran"\n' "$rec/f10" >"$bin/XSHELL.BAT"
printf '#!/bin/sh\npwd -P >%q\necho "recorder waiting"\nread answer\necho "$answer" >>%q\n' \
  "$rec/shell" "$rec/shell" >"$bin/recshell"
chmod +x "$bin/recshell"
new_session shell 80 25

lines_of() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
# Rows 2 to 24, to compare the list before and after a shell; the bottom line then reads
# "Press F1 for help" whatever it read before.
below_top() { screen | sed -n '2,24p'; }
_same_list() { [ "$(below_top)" = "$1" ]; }
wait_same_list() {
  _poll _same_list "$1" || fail "$2: the list did not come back unchanged"$'\n'"  before:"$'\n'"$1"
  wait_row 25 'Press F1 for help' "$2: bottom line"
}

start_talveno "$t" "PATH=$bin:$PATH" "SHELL=$bin/recshell" "TALVENO_DRIVE_C=$t" "TALVENO_DRIVE_D=$ddrive"
wait_row 3 "$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')"

# 1. F10 on \UTIL, then on the root entry.
keys Down
wait_bar 4
before=$(below_top)
keys F10
_poll lines_of "$rec/f10" 1 || fail "F10: XSHELL.BAT did not run"
wait_same_list "$before" "F10 on \\UTIL"
wait_bar 4 "F10 moved the bar"
keys S-F2
wait_row 3 "$(list_row '\' 1K '' '' '' 10 6 '100%')" "Shift-F2: no root entry"
before=$(below_top)
keys F10
_poll lines_of "$rec/f10" 2 || fail "F10 on the root entry: XSHELL.BAT did not run"
wait_same_list "$before" "F10 on the root entry"
printf '%s\n' "$t/UTIL" "$t" | cmp -s - "$rec/f10" ||
  fail "XSHELL.BAT ran in '$(cat "$rec/f10")', not in \\UTIL and then the root"
ok "F10 runs XSHELL.BAT in the selected directory and returns to the unchanged list"

# 2. No XSHELL.BAT anywhere: the complaint, then the list.
mv "$bin/XSHELL.BAT" "$bin/xshell.txt"
keys F10
wait_for '^Bad command or file name$' "F10 without XSHELL.BAT: no complaint"
wait_same_list "$before" "F10 without XSHELL.BAT"
ok "F10 without XSHELL.BAT: the complaint, then the list"

# 3. Shift-F10 on \DOS\BIN: the notice, the shell there, EXIT returns.
keys F2
wait_row_has 1 'Directory: \\ ' "F2 on the root entry"
keys F2
wait_row_has 1 'Directory: \\DOS ' "F2 into \\DOS"
before=$(below_top)
keys S-F10
wait_row 1 'Type EXIT to return to TALVENO' "Shift-F10: no notice"
wait_for '^recorder waiting$' "Shift-F10: \$SHELL did not start"
# The notice is followed by one empty line, so the shell starts on row 3. Checked at the end,
# after the rest of the road.
notice_rows=$(screen | sed -n '1,3p')
type_line EXIT
wait_same_list "$before" "leaving the shell"
wait_row_has 1 'Directory: \\DOS ' "leaving the shell: top line"
printf '%s\n' "$t/DOS/BIN" EXIT | cmp -s - "$rec/shell" ||
  fail "the shell ran in '$(head -n 1 "$rec/shell")', not in \\DOS\\BIN (or did not read EXIT)"
[ "$notice_rows" = $'Type EXIT to return to TALVENO\n\nrecorder waiting' ] ||
  fail "Shift-F10: the notice, an empty line and the shell's first line are not rows 1 to 3:"$'\n'"$notice_rows"
ok "Shift-F10 shows its notice, runs \$SHELL in the selected directory and returns"

# 4. Drive D: typed into the Drive Letter field (Tab seven times), Esc, r: its list; F10 there.
mv "$bin/xshell.txt" "$bin/XSHELL.BAT"
keys F9
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "F9: no configuration screen"
keys Tab Tab Tab Tab Tab Tab Tab
wait_row 13 '                   >  Drive Letter C:' "seven Tabs did not reach Drive Letter"
keys d
wait_row 13 '                   >  Drive Letter D:' "d did not make the drive D:"
keys Escape
wait_row_has 1 'Directory: \\DOS ' "Esc did not return to the list of \\DOS"
keys r
wait_row_has 3 '^\\GAMES ' "r did not scan drive D:"
wait_row 4 '' "r on drive D: shows more than its one directory"
keys F10
_poll lines_of "$rec/f10" 3 || fail "F10 on drive D: XSHELL.BAT did not run"
wait_row_has 3 '^\\GAMES ' "F10 on drive D: the list did not come back"
[ "$(tail -n 1 "$rec/f10")" = "$ddrive/GAMES" ] ||
  fail "F10 on drive D: XSHELL.BAT ran in '$(tail -n 1 "$rec/f10")', not in D:\\GAMES"
ok "F10 on another drive runs in its selected directory"

confirm_exit
# The commands wrote on the normal screen; the exit clears it as it clears the program's.
wait_row 1 'exit=0' "the commands' screen was not cleared at the exit"

# 5. With the top and bottom line in cyan on red: the commands get the screen cleared in those
# colours and write in them; Shift-F10's notice is light grey on black on it, and its shell
# starts below the notice.
c=$work/colours
mkdir "$c"
printf '1.1\r\n"",0\r\n7,0\r\n0,7\r\n3,4\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a' \
  >"$c/talveno.cfg"
printf 'echo "batch waiting"\nread answer\n' >"$bin/XSHELL.BAT"
start_talveno "$c" "PATH=$bin:$PATH" "SHELL=$bin/recshell" "TALVENO_DRIVE_C=$c"
wait_row 25 'Press F1 for help' "the colour configuration: no list"
keys S-F10
wait_for '^recorder waiting$' "Shift-F10 in colour: \$SHELL did not start"
wait_colors 1 1 "37 40" "Shift-F10's notice is not light grey on black"
wait_colors 1 31 "36 41" "the rest of the notice's row is not in the cleared screen's colours"
wait_colors 10 1 "36 41" "the screen under Shift-F10's notice is not cleared in cyan on red"
[ "$(screen | sed -n '1,3p')" = $'Type EXIT to return to TALVENO\n\nrecorder waiting' ] ||
  fail "Shift-F10 in colour: the shell did not start on row 3"
type_line EXIT
wait_row 25 'Press F1 for help' "leaving the shell in colour"
keys F10
wait_row 1 'batch waiting' "F10 in colour: XSHELL.BAT did not start at the top"
wait_colors 1 1 "36 41" "F10: XSHELL.BAT does not write in the colours in force, cyan on red"
type_line ok
wait_row 25 'Press F1 for help' "F10 in colour: the list did not come back"
confirm_exit
# The colours handed over are not those the terminal is left in.
wait_row 1 'exit=0' "the screen was not cleared at the exit"
wait_colors 1 1 "39 49" "after the exit the terminal is not in its own colours"
ok "F10 and Shift-F10 hand over the screen in its colours, and the exit takes them back"
echo "PASS"
