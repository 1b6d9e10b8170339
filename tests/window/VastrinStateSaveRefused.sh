#!/usr/bin/env bash
# Vastrin's standalone window, Options > Save current state... over an earlier save, first on a full disk (a small
# file system over the states' folder, filled: needs root for a mount namespace of its own, skipped without), then
# under a file-size limit set on the running program (prlimit) smaller than the state: each time the earlier save
# stays byte for byte, no cut temporary file is left beside it, and a box over the window says why; once there is
# room again the same save goes through. The chooser is a `zenity` of the test's own, answering the path as a person
# would pick it (JUCE's chooser runs zenity where it is installed). Screenshots of the boxes are left in
# <shots>/vastrin-state-save-full-disk.png and <shots>/vastrin-state-save-size-limit.png. Runs on an X server of its
# own.
# Usage: VastrinStateSaveRefused.sh <executable> <screenshot folder>
set -u

# All that follows in a mount namespace of its own, where the small file system is seen by the program and this
# script alone and goes with them.
if [ -z "${VELMORA_OWN_MOUNTS:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
    exec env VELMORA_OWN_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi

program="$1" shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
own_server_home
states="$home/States"
saved="$states/Session.state"
refusedTitle='^Current state not saved$'
mkdir -p "$states" "$home/bin"

fullDisk=""
if [ -n "${VELMORA_OWN_MOUNTS:-}" ] && mount -t tmpfs -o size=256k,mode=0755 tmpfs "$states"; then
    fullDisk=yes
    at_end='umount "$states"'
fi

# The chooser: every file selection answers the states' file.
printf '#!/bin/sh\necho "%s"\n' "$saved" > "$home/bin/zenity"
chmod +x "$home/bin/zenity"
export PATH="$home/bin:$PATH"

leftovers() { find "$states" -maxdepth 1 -name '*.tmp'; }

# Options > Save current state..., the menu item clicked once the menu has lit it.
save_current_state() {
    click A 38 15   # Options
    wait_for_window '^menu$' 100 > /dev/null || fail "the Options menu did not open"
    # shellcheck disable=SC2046  # two numbers
    hover_seen $(window_point A 120 59) || fail "the menu did not light Save current state..."
    xdotool click 1
}

# refused_save WHAT SHOT: a save that the disk cannot take; the box is seen and looked at, the earlier save is whole.
refused_save() {
    local box
    save_current_state
    box="$(wait_for_window "$refusedTitle" 200)" || fail "$1: no box said the save failed"
    cmp -s "$saved" "$home/earlier.state" || fail "$1: the earlier save changed"
    [ -z "$(leftovers)" ] || fail "$1: a cut temporary file was left: $(leftovers)"
    mkdir -p "$shots"
    sleep 0.5   # the box's first paint
    window="$windowA"
    capture_window "$shots/$2" || fail "no screenshot"
    keys "$box" Return
    wait_for_no_window "$refusedTitle" 50 || fail "$1: the box did not close"
}

start_own_x_server || fail "no X server started"
start_copy A Vastrin "$program"

save_current_state
for _ in $(seq 200); do [ -s "$saved" ] && break; sleep 0.1; done
[ -s "$saved" ] || fail "the first save wrote nothing"
cp "$saved" "$home/earlier.state"
click A 569 148   # PHASE: the state differs from the earlier save

if [ -n "$fullDisk" ]; then
    head -c 1M /dev/zero > "$states/filler" 2>/dev/null
    refused_save "a full disk" vastrin-state-save-full-disk.png
    rm "$states/filler"
else
    echo "a full disk skipped: no mount namespace of its own here (needs root)"
fi

prlimit --pid "$appA" --fsize=$(($(stat -c %s "$home/earlier.state") / 2)):unlimited || fail "cannot limit the program's file size"
refused_save "a file-size limit" vastrin-state-save-size-limit.png
prlimit --pid "$appA" --fsize=unlimited:unlimited || fail "cannot lift the limit"

# Room again: the same save goes through, with the changed state.
save_current_state
for _ in $(seq 200); do cmp -s "$saved" "$home/earlier.state" || break; sleep 0.1; done
cmp -s "$saved" "$home/earlier.state" && fail "the save with room again wrote nothing"
[ -s "$saved" ] || fail "the save with room again left an empty file"
wait_for_no_window "$refusedTitle" 20 || fail "a box said the save with room again failed"

quit_copy A Vastrin
echo "ok: a save on ${fullDisk:+a full disk and }past the file-size limit left the earlier save whole and said why ($shots)"
