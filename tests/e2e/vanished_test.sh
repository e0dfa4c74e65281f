#!/usr/bin/env bash
# Directories removed from outside while the list shows them: a DOS name stays bound to the
# host directory it was given to. F10 on one that is gone does not run XSHELL.BAT in the
# sibling that took its alias, and the interpreter's report stays until a key; Shift-F10 on
# one that is gone shows the report above its notice and does not open the shell in the
# sibling that differs in case; the start-up directory gone, F9 F2 ends with the save's report
# and writes nothing into its sibling.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
mkdir -p "$t/Project Alpha" "$t/Project Beta" "$t/data" "$t/Data" "$t/backup" "$t/Backup"
write_cfg "$t"
bin=$work/bin
rec=$work/rec
mkdir "$bin" "$rec"
printf 'pwd -P >>%q\n' "$rec/f10" >"$bin/XSHELL.BAT"
printf '#!/bin/sh\npwd -P >%q\necho "recorder waiting"\nread answer\n' "$rec/shell" >"$bin/recshell"
chmod +x "$bin/recshell"
new_session vanished 80 25

# bar_to NAME: the highlight bar on the row of directory NAME (as the list shows it).
bar_to() {
  local at
  at=$(screen | grep -n -- "^\\\\$1 " | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || fail "no row for \\$1"
  keys C-Home
  wait_bar 3 "Ctrl-Home"
  for ((i = 3; i < at; i++)); do keys Down; done
  wait_bar "$at" "the bar did not reach \\$1"
}

start_talveno "$t" "PATH=$bin:$PATH" "SHELL=$bin/recshell" "TALVENO_DRIVE_C=$t"
wait_row 25 'Press F1 for help' "no list"
screen | grep -q '^\\Projec~1 ' || fail "Project Alpha is not \\Projec~1"

# 1. F10 on \Projec~1 after Project Alpha went: Project Beta would take ~1 now.
bar_to 'Projec~1'
rm -r "$t/Project Alpha"
keys F10
wait_row 1 'Invalid directory' "F10 on a vanished directory: no report"
sleep 3
[ "$(row 1)" = 'Invalid directory' ] || fail "the report did not stay until a key: row 1 is '$(row 1)'"
[ -e "$rec/f10" ] && fail "XSHELL.BAT ran in $(cat "$rec/f10")"
keys x
wait_row 25 'Press F1 for help' "F10 on a vanished directory: no list after the key"
ok "F10 on a vanished directory: the report until a key, XSHELL.BAT not run"

# 2. Shift-F10 on \data after data went: Data would answer to the name now.
bar_to 'data'
rm -r "$t/data"
keys S-F10
wait_for '^recorder waiting$' "Shift-F10 on a vanished directory: no shell"
[ "$(screen | sed -n '1,2p')" = $'Invalid directory\nType EXIT to return to TALVENO' ] ||
  fail "Shift-F10: the report is not above the notice:"$'\n'"$(screen | sed -n '1,4p')"
[ "$(cat "$rec/shell")" = "$t" ] || fail "the shell opened in $(cat "$rec/shell"), not the drive's directory $t"
type_line EXIT
wait_row 25 'Press F1 for help' "leaving the shell: no list"
ok "Shift-F10 on a vanished directory: the report above the notice, the shell not in the sibling"
confirm_exit "the run in the root"

# 3. Started in backup, which then goes: F9 F2 does not write into Backup.
start_talveno "$t/backup" "TALVENO_DRIVE_C=$t"
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "no configuration screen in backup"
rm -r "$t/backup"
keys F2
wait_exit 1 "the save into a vanished start-up directory"
screen | grep -q '^Configuration not saved to C:\\backup\\talveno.cfg$' || fail "no save report"
screen | grep -q '^cannot write C:\\backup\\talveno.cfg: No such file or directory$' ||
  fail "the save report does not name the cause"
[ -e "$t/Backup/talveno.cfg" ] && fail "the save wrote into Backup"
ok "the start-up directory gone: the save's report, nothing written into its sibling"
echo "PASS"
