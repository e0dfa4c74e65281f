#!/usr/bin/env bash
# The first start in a directory without talveno.cfg: the configuration screen comes first, F2
# writes the file byte for byte and the list follows; the next start reads the file and goes
# straight to the list. A colour changed with Right arrow and saved holds in the browser and
# over a restart; /CF opens the screen again with the built-in colours.
source "$(dirname "$0")/lib.sh"
need_talveno

drive=$work/empty
mkdir "$drive"
new_session config 80 25

# 1. No file: the configuration screen, then F2 saves the built-in settings.
start_talveno "$drive"
wait_row_has 1 '^TALVENO 1\.1   Configuration +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$' \
  "no configuration screen at the first start"
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue'
wait_row 6 '                   >  Column Headings'
wait_row 12 '                      File Spec \*.*________'
wait_row 13 '                      Drive Letter C:'
wait_row 14 '                      Sort Name Ascending'
[ -e "$drive/talveno.cfg" ] && fail "the file exists before F2"
keys F2
wait_row 25 'Press F1 for help' "the list did not follow the configuration screen"
wait_row_has 1 '^TALVENO 1\.1   Directory: \\ +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'
cmp -s "$drive/talveno.cfg" <(printf "$CFG_BUILTIN") ||
  fail "F2 wrote $(wc -c <"$drive/talveno.cfg") bytes, not the 61 of the built-in settings: $(od -c "$drive/talveno.cfg" | head -5)"
ls "$drive" | grep -qvx 'talveno.cfg' && fail "saving left other files behind: $(ls "$drive")"
confirm_exit "the first run"
ok "no file: configuration screen, F2 writes the 61 bytes, the list follows"

# 2. Restart: the file is read, no configuration screen.
start_talveno "$drive"
_poll _has 'Press F1 for help|F2 = Save' || fail "the restart shows neither the list nor the configuration"
screen | grep -q 'F2 = Save' && fail "the restart opened the configuration screen although the file exists"
wait_row 2 'Directory       Size        Date       Time  Att   Files     Dirs  % Used Space'
confirm_exit "the restart"
ok "restart: the file is read, the list comes first"

# 3. /CF: the screen again; Right arrow on Column Headings makes its foreground 9 (8, the
# bright form of the background 0, is skipped); F2 saves it and the headings show it.
start_talveno "$drive" -- /cf
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "/CF did not open the configuration screen"
wait_colors 6 23 "37 40" "/CF did not start from the built-in colours"
keys Right
wait_colors 6 23 "94 40" "Right arrow did not make the Column Headings sample bright blue on black"
keys F2
wait_row 25 'Press F1 for help'
cmp -s "$drive/talveno.cfg" <(printf '1.1\r\n"",0\r\n9,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a') ||
  fail "after Right arrow F2 wrote: $(od -c "$drive/talveno.cfg" | head -5)"
wait_colors 2 1 "94 40" "the headings are not in the new colour"
confirm_exit "the /CF run"
start_talveno "$drive"
wait_row 25 'Press F1 for help'
wait_colors 2 1 "94 40" "after a restart the headings lost the saved colour"
confirm_exit "the run after /CF"
ok "/CF: built-in colours, Right arrow, F2; the colour holds over a restart"

echo "PASS"
