#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel on a capture device that never
# delivers, closes its NO AUDIO box and captures the window with the footer's NO AUDIO line at 100 %, then at 200 %
# after choosing it from the UI-scale menu. Writes OUT/pendrel-no-audio-line-100.png and -200.png.
# Usage: pendrel-no-audio-shots.sh PENDREL_EXECUTABLE OUT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"

pendrel="$1"
out="$2"
home="$(mktemp -d)"
trap 'stop_pendrel; exec 3>&-; rm -rf "$home"' EXIT
use_stalled_input "$home"
start_pendrel "$pendrel" "$home"

box="$(wait_for_window '^NO AUDIO$' 150)" || { echo "no NO AUDIO box" >&2; exit 1; }
eval "$(geometry_shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1   # its OK button
wait_for_no_window '^NO AUDIO$' 100 || { echo "the NO AUDIO box did not close" >&2; exit 1; }
sleep 1
capture_window "$out/pendrel-no-audio-line-100.png"

# "200%" is the third item; the menu takes the arrow keys like a mouse.
open_scale_menu
xdotool key Down Down Down Return
sleep 1
[ "$(window_scale)" -eq 2 ] || { echo "the window did not go to 200 %" >&2; exit 1; }
capture_window "$out/pendrel-no-audio-line-200.png"
