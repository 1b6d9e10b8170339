#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel in its real window, opens
# the UI-scale menu with the mouse, captures the window with the open menu, switches to 200 % from the menu and
# captures again. Writes OUT/pendrel-header-100.png and OUT/pendrel-header-200.png.
# Usage: pendrel-window-shots.sh PENDREL_EXECUTABLE OUT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"

pendrel="$1"
out="$2"
trap 'stop_pendrel; rm -rf "$home"' EXIT
start_pendrel "$pendrel" "$(mktemp -d)"

open_scale_menu
capture "$out/pendrel-header-100.png"

# "200%" is the third item; the menu takes the arrow keys like a mouse.
xdotool key Down Down Down Return
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1400 ] && [ "$HEIGHT" -eq 608 ] || { echo "window is ${WIDTH}x${HEIGHT} after choosing 200%" >&2; exit 1; }

open_scale_menu
capture "$out/pendrel-header-200.png"
xdotool key Escape
