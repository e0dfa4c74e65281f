#!/usr/bin/env bash
# Started from a directory that no drive root holds (TALVENO_DRIVE_D and _F naming other
# trees): the program starts on the lowest drive with a root, D:, in its root directory, which
# is the start-up directory: its talveno.cfg is read and saved, and the list is D:'s root.
source "$(dirname "$0")/lib.sh"
need_talveno

ddrive=$work/ddrive
fdrive=$work/fdrive
outside=$work/outside
mkdir -p "$ddrive/ONLYD" "$fdrive/ONLYF" "$outside"
# Column Headings bright blue on black, so that reading the file shows on row 2.
printf '1.1\r\n"",0\r\n9,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a' \
  >"$ddrive/talveno.cfg"
new_session outside 80 25

start_talveno "$outside" "TALVENO_DRIVE_F=$fdrive" "TALVENO_DRIVE_D=$ddrive"
wait_row 25 'Press F1 for help' "started outside every root: no list"
wait_row_has 3 '^\\ONLYD ' "the list is not D:'s root"
wait_colors 2 1 "94 40" "D:\\talveno.cfg was not read"
keys F9
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "F9: no configuration screen"
wait_row 13 '                      Drive Letter D:' "the drive is not D:"
keys Left F2
wait_row 25 'Press F1 for help' "F2 did not return to the list"
cmp -s "$ddrive/talveno.cfg" <(printf "$CFG_BUILTIN") ||
  fail "the save did not go to D:\\talveno.cfg: $(od -c "$ddrive/talveno.cfg" | head -3)"
[ -e "$outside/talveno.cfg" ] && fail "a file was saved in the working directory"
confirm_exit "started outside every root"
ok "outside every root: D:'s root is the start-up directory, its talveno.cfg read and saved"
echo "PASS"
