#!/usr/bin/env bash
# The configuration file where a Linux user keeps it. TALVENO_CONFIG names it: read from there,
# and saved there with its directory made, the start-up directory left alone. A talveno.cfg
# that is a symbolic link is read through the link, and a save replaces the file it points to,
# so that the link stays a link; a link that leads nowhere is a missing file (the configuration
# screen first), a link loop the start-up error trap's code 75.
source "$(dirname "$0")/lib.sh"
need_talveno

# Column Headings bright blue on black: a file read shows it on row 2.
CFG_BLUE='1.1\r\n"",0\r\n9,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a'
drive=$work/drive
mkdir "$drive"
new_session cfgplace 80 25

# same_bytes FILE WHAT: FILE holds the built-in settings' 61 bytes.
same_bytes() {
  cmp -s "$1" <(printf "$CFG_BUILTIN") || fail "$2: $1 holds $(od -c "$1" 2>&1 | head -3)"
}

# 1. TALVENO_CONFIG: read from there, then saved there into a directory made for it.
cfgdir=$work/home/.config/talveno
mkdir -p "$cfgdir"
printf "$CFG_BLUE" >"$cfgdir/settings"
start_talveno "$drive" "TALVENO_CONFIG=$cfgdir/settings"
wait_row 25 'Press F1 for help' "TALVENO_CONFIG: the file was not read"
wait_colors 2 1 "94 40" "TALVENO_CONFIG: the colours are not the file's"
confirm_exit "TALVENO_CONFIG read"
start_talveno "$drive" "TALVENO_CONFIG=$work/new/place/talveno.cfg"
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "TALVENO_CONFIG missing: no configuration screen"
keys F2
wait_row 25 'Press F1 for help' "TALVENO_CONFIG: the save did not return to the list"
same_bytes "$work/new/place/talveno.cfg" "TALVENO_CONFIG save"
[ -e "$drive/talveno.cfg" ] && fail "TALVENO_CONFIG: a file was saved in the start-up directory too"
confirm_exit "TALVENO_CONFIG save"
ok "TALVENO_CONFIG: read from its path, saved there with its directory made"

# 2. A linked talveno.cfg: read through the link, saved to its target, the link kept.
dots=$work/dotfiles
mkdir -p "$dots/talveno"
printf "$CFG_BLUE" >"$dots/talveno/talveno.cfg"
ln -s ../dotfiles/talveno/talveno.cfg "$drive/talveno.cfg"
start_talveno "$drive"
wait_row 25 'Press F1 for help' "the linked file was not read"
wait_colors 2 1 "94 40" "the linked file: the colours are not the target's"
confirm_exit "the linked file read"
start_talveno "$drive" -- /CF
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "/CF: no configuration screen"
keys F2
wait_row 25 'Press F1 for help' "the save through the link did not return to the list"
[ -L "$drive/talveno.cfg" ] || fail "the save replaced the link"
[ "$(readlink "$drive/talveno.cfg")" = ../dotfiles/talveno/talveno.cfg ] || fail "the link changed"
same_bytes "$dots/talveno/talveno.cfg" "the save through the link"
[ "$(ls -A "$dots/talveno")" = talveno.cfg ] || fail "the save left $(ls -A "$dots/talveno") beside the target"
[ "$(ls -A "$drive")" = talveno.cfg ] || fail "the save left $(ls -A "$drive") in the start-up directory"
confirm_exit "the save through the link"
ok "a linked talveno.cfg: read through the link, saved to its target, the link kept"

# 3. A link that leads nowhere: the configuration screen first; a loop: code 75.
rm -r "$dots"
start_talveno "$drive"
wait_row 25 'F1 = Help  F2 = Save  Esc = Continue' "a dangling link: no configuration screen"
keys Escape
wait_row 25 'Press F1 for help' "a dangling link: Esc did not go on to the list"
confirm_exit "a dangling link"
rm "$drive/talveno.cfg"
ln -s loop.cfg "$drive/talveno.cfg"
ln -s talveno.cfg "$drive/loop.cfg"
start_talveno "$drive"
wait_exit 1 "a link loop"
screen | grep -q '^Serious error - Code =  75 *$' || fail "a link loop: not code 75"
screen | grep -q '^Current Module = TALVENO$' || fail "a link loop: no module line"
ok "a dangling link is a missing file, a link loop code 75"
echo "PASS"
