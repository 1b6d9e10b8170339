#!/usr/bin/env bash
# A Vastrin window's state kept beside the settings is said once, at a start that shows it and whose user read it.
# The settings are a link onto a drive (~/.config/Vastrin.settings -> drive/Vastrin.settings). Two windows, the
# second asking before it replaces the first's saved work; the drive goes away; SIGTERM ends them (a log-out): the
# second's state is kept beside the link, with its note, as nothing can be written on the drive. With the drive back:
# - a start ended (SIGTERM) while its box shows, unread, leaves the note: the next start says it again;
# - a start whose box is read (Return) takes it: the start after says nothing.
# Runs on an X server of its own.
# Usage: VastrinKeptStateSaidOnce.sh <executable>
set -u

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
own_server_home
at_end="stop_window_manager"
settings="$home/.config/Vastrin.settings"
notes() { find "$home/.config" "$home/drive" -maxdepth 1 -name '.Vastrin.settings.note-*' 2>/dev/null; }
start() { start_copy "$1" Vastrin "$program"; }

mkdir -p "$home/.config" "$home/drive"
ln -s "$home/drive/Vastrin.settings" "$settings"

start_own_x_server || fail "no X server started"
two_windows_asking "$program" "with the question open"

mv "$home/drive" "$home/drive-away"
quit_copy B Vastrin
quit_copy A Vastrin
stop_window_manager
keptFile="$(kept_files)"
[ "$(echo "$keptFile" | grep -c .)" -eq 1 ] || fail "not one kept state beside the link: '$keptFile'"
[ "$(kept_parameter "$keptFile" rrMode)" = "1.0" ] || fail "the kept file does not hold the second window's state"
[ "$(notes | grep -c .)" -eq 1 ] || fail "not one note of it: '$(notes)'"
mv "$home/drive-away" "$home/drive"

# Ended while its box shows, unread: the note stays.
start C
said="$(wait_for_window "$keptSaid" 100)" || fail "the start with the drive back did not say where the state was kept"
capture_window "$home/unread.png" 2>/dev/null || true
quit_copy C Vastrin
[ "$(notes | grep -c .)" -eq 1 ] || fail "a start ended before its box was read took the note"

# Read: taken.
start C
said="$(wait_for_window "$keptSaid" 100)" || fail "the next start did not say it again"
keys "$said" Return
wait_for_no_window "$keptSaid" 50 || fail "the box did not close"
[ -z "$(notes)" ] || fail "the note read is still there: $(notes)"
quit_copy C Vastrin

start C
wait_for_window "$keptSaid" 30 > /dev/null && fail "said again after it was read"
quit_copy C Vastrin
end_own_x_server
[ "$(state)" = "$first" ] || fail "the first window's saved work was replaced"
[ -f "$keptFile" ] || fail "the kept file is gone"
echo "ok: a state kept while the drive was away was said once the drive was back: again after a start ended unread, never after it was read"
