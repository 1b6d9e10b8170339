#!/usr/bin/env bash
# Vastrin's standalone window under a file-size limit (`ulimit -f`, limits.conf `fsize`, here set on the running
# program by prlimit) smaller than its settings: a change's save fails (EFBIG) instead of ending the program
# (SIGXFSZ), the window stays and says so over the matrix, nothing cut is left beside the file, and the quit is clean
# with the file as the last good save left it. A screenshot of the message is left in
# <shots>/vastrin-file-size-limit.png. Runs on an X server of its own.
# Usage: VastrinFileSizeLimit.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
own_server_home
settings="$home/.config/Vastrin.settings"
leftovers() { find "$home/.config" -maxdepth 1 -name '*.tmp'; }

start_own_x_server || fail "no X server started"
start_copy A Vastrin "$program"
click A 569 148   # PHASE
wait_for_state "" || fail "the first change was not written"
saved="$(cat "$settings")"

prlimit --pid "$appA" --fsize=16 || fail "cannot limit the program's file size"
folderChanged="$(stat -c %y "$home/.config")"
# shellcheck disable=SC2046  # two numbers
click_seen $(window_point A 569 148) || fail "the second click on PHASE was not drawn"

# The save a few seconds later makes its temporary file beside the settings and removes it: the folder changes.
for _ in $(seq 200); do
    [ "$(stat -c %y "$home/.config")" != "$folderChanged" ] && break
    sleep 0.1
done
[ "$(stat -c %y "$home/.config")" != "$folderChanged" ] || fail "no save was tried"
kill -0 "$appA" 2>/dev/null || fail "the limit ended the program"
[ "$(cat "$settings")" = "$saved" ] || fail "the settings file changed under the limit"
[ -z "$(leftovers)" ] || fail "a cut temporary file was left: $(leftovers)"
mkdir -p "$shots"
window="$windowA"
capture_window "$shots/vastrin-file-size-limit.png" || fail "no screenshot"

quit_copy A Vastrin
[ "$(cat "$settings")" = "$saved" ] || fail "the quit changed the settings file under the limit"
[ -z "$(leftovers)" ] || fail "the quit left a cut temporary file: $(leftovers)"
echo "ok: a save past the file-size limit failed, the window stayed and the file is the last good save ($shots/vastrin-file-size-limit.png)"
