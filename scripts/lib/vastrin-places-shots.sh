#!/usr/bin/env bash
# Runs inside an X server and a mount namespace of its own (scripts/screenshots starts both), so that /media,
# /mnt and /home here are empty in-memory folders: the user "velmora" gets a home with the usual folders, a
# favourite sample folder and a mounted volume under /media/velmora. At 100 % and at 200 % it starts the built
# Vastrin standalone in its real window and uses the sample browser with the mouse as a person would: opens it,
# opens PLACES and captures it with the favourite under the mouse, goes to the favourite, opens the path menu,
# loads the sample through the BIN, moves the file away so that AUTO TRIM leaves its cell missing, double-clicks
# the cell and relinks it in JUCE's own chooser window. Writes OUT/vastrin-places-100.png and -200.png; with
# CHECK_DIR the other steps' pictures go there for looking at.
# Usage: vastrin-places-shots.sh VASTRIN_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/vastrin-window.sh"

vastrin="$1"
out="$2"
check="${3:-}"

fail() { echo "$*" >&2; exit 1; }
shot() { [ -z "$check" ] || capture "$check/$1-$percent.png"; }

mount -t tmpfs tmpfs /media
mount -t tmpfs tmpfs /mnt
mount -t tmpfs tmpfs /home
export USER=velmora
mkdir -p /media/velmora/DRUM_SSD

double_click_at() { move_to "$1" "$2"; xdotool click --repeat 2 --delay 80 1; sleep 1.5; }

run_at() {
    local preset="$1" home="/home/velmora" mx my mw mh
    percent="$2"
    rm -rf "$home"
    mkdir -p "$home"/{Desktop,Documents,Downloads,Music,Samples/Snares}
    start_vastrin_with_a_kick "$vastrin" "$home" "$preset"

    click_at 624 35   # SAMPLES
    click_at 205 88   # PLACES
    wait_popup open || fail "PLACES opened no menu at $percent %"
    sleep 0.5
    read -r mx my mw mh <<< "$(popup_geometry)"
    # The favourite: below the toggle and its separator (border 2, item 22, separator 7, half an item 11).
    xdotool mousemove $((mx + 50 * scale)) $((my + 42 * scale))
    xdotool mousemove $((mx + 60 * scale)) $((my + 42 * scale))
    sleep 0.8
    capture "$out/vastrin-places-$percent.png"
    xdotool mousedown 1 sleep 0.15 mouseup 1   # held over a tick of the menu's timer, which reads the button too
    wait_popup closed || fail "PLACES stayed open after a choice"
    sleep 1
    shot browser-kicks

    click_at 349 254   # the path bar
    wait_popup open || fail "the path bar opened no menu at $percent %"
    sleep 0.5
    shot path-menu
    xdotool key Escape
    wait_popup closed || fail "Escape left the path menu open"
    sleep 0.5

    # The file is the current folder's only row: selected, staged with ADD SEL and loaded with LOAD BIN.
    click_at 412 114
    click_at 408 88
    click_at 640 88
    shot loaded
    mv "$home/Samples/Kicks/Kick Hard.wav" "$home/Samples/Kicks/Kick Hard 2.wav"
    click_at 229 81   # AUTO TRIM decodes again: the moved file's cell is left missing
    shot missing

    double_click_at 15 80   # the missing cell
    wait_popup open || fail "no chooser opened for the missing cell at $percent %"
    sleep 1
    read -r mx my mw mh <<< "$(popup_geometry)"
    xdotool getwindowname "$(xdotool search --onlyvisible --name '^Locate Kick Hard.wav$' | head -n 1)" > /dev/null \
        || fail "the chooser is not titled for the missing file"
    shot chooser
    # Its only row, the moved file: chosen with a double click.
    xdotool mousemove $((mx + 102)) $((my + 94))
    sleep 0.3
    xdotool click --repeat 2 --delay 80 1
    wait_popup closed || fail "the chooser stayed open"
    sleep 0.5   # the matrix says "Relinked: ..." for 2.2 s
    shot relinked
    stop_program
    app=""
}

trap 'stop_program' EXIT
run_at 0 100
run_at 2 200
echo "PLACES, the path menu and a relink work in the standalone"
