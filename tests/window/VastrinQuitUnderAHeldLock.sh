#!/usr/bin/env bash
# Vastrin's standalone window quitting (SIGTERM) with a change while another program holds the settings file's lock
# past the wait (the other window's save on a slow disk, here util-linux's flock): nothing is written under the
# holder, the quit keeps the window's state in a file of its own beside the settings, the holder's save then lands
# whole, and the next start says where the state was kept. Runs on an X server of its own.
# Usage: VastrinQuitUnderAHeldLock.sh <executable>
set -u

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
own_server_home
settings="$home/.config/Vastrin.settings"
lock="$home/.config/.Vastrin.settings.lock"
unsavedSaid="^A Vastrin window's unsaved work kept$"

start_own_x_server || fail "no X server started"
start_copy A Vastrin "$program"
# shellcheck disable=SC2046  # two numbers
click_seen $(window_point A 409 148) || fail "the click on RR MODE was not drawn"   # RR MODE

# The holder takes the lock (as the program does, on the lock file beside the settings) and keeps it until told.
mkdir -p "$home/.config"
mkfifo "$home/release"
flock "$lock" -c "echo > '$home/held'; read -r _ < '$home/release'" &
holder=$!
helpers="$holder"
for _ in $(seq 100); do [ -e "$home/held" ] && break; sleep 0.1; done
[ -e "$home/held" ] || fail "the holder did not take the lock"
before="$(cat "$settings" 2>/dev/null)"

quit_copy A Vastrin
[ "$(cat "$settings" 2>/dev/null)" = "$before" ] || fail "the quit wrote the settings under another's lock"
keptFile="$(kept_files)"
[ "$(echo "$keptFile" | grep -c .)" -eq 1 ] || fail "not one kept state: '$keptFile'"
[ "$(kept_parameter "$keptFile" rrMode)" = "1.0" ] || fail "the kept file does not hold the window's change"

# The holder's save lands, then it lets go.
write_settings "$settings" filterState "the holder's"
echo > "$home/release"
wait "$holder"
holder="" helpers=""

start_copy B Vastrin "$program"
said="$(wait_for_window "$unsavedSaid" 100)" || fail "the next start did not say where the state was kept"
keys "$said" Return
wait_for_no_window "$unsavedSaid" 50 || fail "the box did not close"
quit_copy B Vastrin
[ "$(settings_value filterState)" = "the holder's" ] || fail "the holder's save was written over"
echo "ok: a quit under a held lock kept its state in $(basename "$keptFile"), said at the next start; the holder's save stands"
