#!/usr/bin/env bash
# Pendrel's window quitting (SIGTERM, a log-out) after a move while another program holds the settings file's lock
# past the wait (here util-linux's flock), with no room for a file of its own beside the settings either (a
# file-size limit set on the running program by prlimit): nothing is written under the holder, nothing cut is left,
# and before it ends the window says that it could keep nothing and why; it ends once the box is read. A screenshot
# of the box is left in <shots>/pendrel-not-kept.png. Runs on an X server of its own.
# Usage: PendrelQuitUnderAHeldLock.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/pendrel-window.sh"
own_server_home
use_null_audio "$home"
settings="$home/.config/Pendrel.settings"
notKept='^SETTINGS NOT KEPT$'
write_settings "$settings" windowX 100 windowY 100

start_own_x_server || fail "no X server started"
start_copy A Pendrel "$program"
xdotool windowmove --sync "$windowA" 700 300

# The holder (util-linux's flock on the lock file, as the program takes it) keeps the lock until it is ended.
( exec 9> "$home/.config/.Pendrel.settings.lock"; flock 9; echo > "$home/held"; exec sleep 600 ) &
holder=$!
helpers="$holder"
for _ in $(seq 100); do [ -e "$home/held" ] && break; sleep 0.1; done
[ -e "$home/held" ] || fail "the holder did not take the lock"
before="$(cat "$settings")"
prlimit --pid "$appA" --fsize=16 || fail "cannot limit the program's file size"

kill -TERM "$appA"
box="$(wait_for_window "$notKept" 100)" || fail "the quit did not say that it could keep nothing"
kill -0 "$appA" 2>/dev/null || fail "the program ended before its box was read"
mkdir -p "$shots"
window="$windowA"
capture "$shots/pendrel-not-kept.png" || fail "no screenshot"

app="$appA" x_traffic="$trafficA"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null
sleep 0.3
xdotool key Return
for _ in $(seq 200); do kill -0 "$appA" 2>/dev/null || break; sleep 0.1; done
kill -0 "$appA" 2>/dev/null && fail "the program did not end once its box was read"
wait "$appA"
status=$?
appA=""
stop_x_traffic
[ "$status" -eq 0 ] || fail "it ended with status $status"

[ "$(cat "$settings")" = "$before" ] || fail "the settings were written under another's lock"
[ -z "$(find "$home/.config" -maxdepth 1 -name 'Pendrel kept *')" ] || fail "a cut kept file was left"
[ -z "$(find "$home/.config" -maxdepth 1 -name '*.tmp')" ] || fail "a cut temporary file was left"
kill "$holder"
wait "$holder" 2>/dev/null
helpers=""
end_own_x_server
echo "ok: a quit under a held lock with no room to keep its settings said so over the window ($shots/pendrel-not-kept.png)"
