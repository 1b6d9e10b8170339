#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel in its real window with a
# presets file it cannot read, on an ALSA device fed a drum track at a sound card's pace, and with no zenity or
# kdialog on PATH, so that JUCE's own chooser opens. Captures the PRESETS NOT READ box over the window, closes it,
# learns the noise floor, listens until takes are there, opens EXPORT, types the name of a folder that exists in
# the chooser, presses Choose and captures the chooser's "File already exists" question. Writes
# OUT/pendrel-start-message-100.png and OUT/pendrel-overwrite-100.png.
# Usage: pendrel-boxes-shots.sh PENDREL_EXECUTABLE OUT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"

pendrel="$1"
out="$2"
home="$(mktemp -d)"
feeder=""
trap 'stop_pendrel; [ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "$*" >&2; exit 1; }

mkdir -p "$home/.config/Pendrel" "$home/Documents/MyKit" "$home/bin"
echo "not xml at all <" > "$home/.config/Pendrel/UserPresets.xml"
use_paced_input "$home" 48000 2 drums
# The program finds no zenity or kdialog on its PATH (JUCE looks them up there), so JUCE's own chooser opens.
cat > "$home/pendrel-without-desktop-choosers" <<WRAPPER
#!/bin/sh
PATH="$home/bin" exec "$pendrel"
WRAPPER
chmod +x "$home/pendrel-without-desktop-choosers"
start_pendrel "$home/pendrel-without-desktop-choosers" "$home"

# The start message stands over the window as soon as it shows.
wait_popup open || fail "no PRESETS NOT READ box"
sleep 0.5
capture_window "$out/pendrel-start-message-100.png"
read -r bx by bw bh <<< "$(popup_geometry)"
xdotool mousemove $((bx + bw / 2)) $((by + bh * 95 / 100 - 12)) click 1   # OK
wait_popup closed || fail "the box did not close"

click_at 358 49      # LEARN
sleep 4
click_at 41 93       # LISTEN
sleep 5
click_at 41 93       # STOP
click_at 571 37      # EXPORT
wait_popup open || fail "no chooser"
sleep 0.5

# JUCE's chooser: its file-name field and Choose button sit at its bottom.
read -r cx cy cw ch <<< "$(popup_geometry)"
xdotool mousemove $((cx + cw / 2)) $((cy + ch - 63)) click 1
xdotool key ctrl+a
xdotool type --delay 30 MyKit
xdotool mousemove $((cx + cw - 62)) $((cy + ch - 24)) click 1
sleep 1.5
capture "$out/pendrel-overwrite-100.png"
