#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Vastrin standalone in its real
# window and uses the UI-scale chooser with the mouse and keyboard as a person would: opens it, checks that it
# stays open, captures it over the editor, chooses 200 %, captures it open again at 200 %, closes it with a click
# outside and with Escape, and goes back to 100 %. Writes OUT/vastrin-scale-100.png and OUT/vastrin-scale-200.png.
# Usage: vastrin-window-shots.sh VASTRIN_EXECUTABLE OUT_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

vastrin="$1"
out="$2"
trap 'stop_program; rm -rf "$home"' EXIT
start_program Vastrin "$vastrin" "$(mktemp -d)"

fail() { echo "$*" >&2; exit 1; }

# The editor fills the window's bottom right, inside a 1-pixel frame; the UI Scale button's centre lies 6
# logical pixels in from the editor's right and bottom edges.
open_chooser() {
    local X Y WIDTH HEIGHT scale
    eval "$(xdotool getwindowgeometry --shell "$window")"
    scale=$(((WIDTH - 2) / 700))
    xdotool mousemove $((X + WIDTH - 1 - 6 * scale)) $((Y + HEIGHT - 1 - 6 * scale)) click 1
    sleep 1
}

window_size() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}"
}

# Clicks a row: its centre lies DY logical pixels below the content's centre, which is the box's centre.
click_row() {
    local dy="$1" scale="$2" x y w h
    read -r x y w h <<< "$(popup_geometry)"
    # Into the row, then a little further, as a hand moves.
    xdotool mousemove $((x + w / 2 - 4)) $((y + h / 2 + dy * scale))
    xdotool mousemove $((x + w / 2)) $((y + h / 2 + dy * scale))
    sleep 0.3
    xdotool click 1
    sleep 1
}

size_100="$(window_size)"

open_chooser
[ -n "$(popup_geometry)" ] || fail "the chooser did not open"
sleep 1.5   # JUCE closes a desktop callout when the process leaves the foreground: it must still be there
[ -n "$(popup_geometry)" ] || fail "the chooser closed by itself"
capture "$out/vastrin-scale-100.png"

click_row 14 1   # "200%": rows 18 high from 8 in a 78-high content
[ -z "$(popup_geometry)" ] || fail "the chooser stayed open after a choice"
[ "$(window_size)" != "$size_100" ] || fail "the window kept its size after choosing 200%"
size_200="$(window_size)"
echo "window ${size_100} at 100 %, ${size_200} at 200 %"

open_chooser
[ -n "$(popup_geometry)" ] || fail "the chooser did not open at 200 %"
capture "$out/vastrin-scale-200.png"

# A click outside (on the logo) closes it without a choice.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 80)) $((Y + HEIGHT - 700)) click 1
sleep 1
[ -z "$(popup_geometry)" ] || fail "a click outside left the chooser open"
[ "$(window_size)" = "$size_200" ] || fail "a click outside changed the scale"

# Escape closes it without a choice.
open_chooser
[ -n "$(popup_geometry)" ] || fail "the chooser did not open again"
xdotool key Escape
sleep 1
[ -z "$(popup_geometry)" ] || fail "Escape left the chooser open"
[ "$(window_size)" = "$size_200" ] || fail "Escape changed the scale"

# Back to 100 %: "100%" is 44 pixels above the centre of the 156-high content at 200 %.
open_chooser
click_row -22 2
[ "$(window_size)" = "$size_100" ] || fail "choosing 100% gave $(window_size)"
grep -q 'uiScalePreset' "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" || fail "the choice was not saved"
echo "the chooser works in the standalone"
