#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb), under a window manager (Openbox) as on a desktop:
# starts the built Pendrel in its real window, moved away from the middle of the screen, with a presets file it
# cannot read, on an ALSA device fed a drum track at a sound card's pace, and with no zenity or kdialog on PATH, so
# that JUCE's own chooser opens. The folder MyKit holds what a cut-off export left after its hidden staging folder
# was deleted by hand. Captures the PRESETS NOT READ box over the window, closes it, learns the noise floor, listens
# until takes are there, opens EXPORT, types a name in a folder that is not there (the EXPORT FAILED box, taken down
# by a quit asked for meanwhile and back after the quit box's CANCEL), opens EXPORT again, types MyKit in the
# chooser, presses Choose and captures the window's question
# about the folder that exists; asks to quit (the quit box over the question, CANCEL); OVERWRITE, then the EARLIER EXPORT SET ASIDE box alone over the window, then
# the CUT-OFF EXPORTS KEPT box (the summary comes once they are closed). Each box must stand centred over the window,
# one at a time. Writes OUT/pendrel-start-message-100.png, OUT/pendrel-overwrite-100.png,
# OUT/pendrel-set-aside-100.png and OUT/pendrel-kept-100.png; with
# CHECK_DIR, the chooser, the refusal, the quit box without it and the refusal back after CANCEL, the quit box over
# the question and the summary after the box there too.
# Usage: pendrel-boxes-shots.sh PENDREL_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"

pendrel="$1"
out="$2"
check="${3:-}"
home="$(mktemp -d)"
feeder=""
trap 'stop_pendrel; [ -n "$feeder" ] && kill "$feeder" 2>/dev/null; stop_window_manager; rm -rf "$home"' EXIT
fail() { echo "$*" >&2; exit 1; }

# The one box of the program's standing now, centred over the main window: "X Y WIDTH HEIGHT".
centred_box() {
    local boxes wx wy ww wh X Y WIDTH HEIGHT
    boxes="$(popup_geometry)" || fail "no box stands"
    [ "$(program_windows | wc -l)" -eq 2 ] || fail "more than one box stands"
    eval "$(geometry_shell "$window")"
    wx=$((X + WIDTH / 2)); wy=$((Y + HEIGHT / 2))
    read -r X Y WIDTH HEIGHT <<< "$boxes"
    [ $(( (X + WIDTH / 2 - wx) ** 2 + (Y + HEIGHT / 2 - wy) ** 2 )) -le 16 ] \
        || fail "the box at $boxes is not centred over the window (centre $wx,$wy)"
    echo "$boxes"
}

start_window_manager
mkdir -p "$home/.config/Pendrel" "$home/Documents/MyKit/.pendrel-replaced/SLOT1" "$home/bin"
echo "not xml at all <" > "$home/.config/Pendrel/UserPresets.xml"
echo "an earlier kit's file, moved aside" > "$home/Documents/MyKit/.pendrel-replaced/SLOT1/MyKit_SLOT1_v01_rr01.wav"
use_paced_input "$home" 48000 2 drums
# The program finds no zenity or kdialog on its PATH (JUCE looks them up there), so JUCE's own chooser opens.
cat > "$home/pendrel-without-desktop-choosers" <<WRAPPER
#!/bin/sh
PATH="$home/bin" exec "$pendrel"
WRAPPER
chmod +x "$home/pendrel-without-desktop-choosers"
start_pendrel "$home/pendrel-without-desktop-choosers" "$home"

# The start message stands over the window as soon as it shows; the window then goes where the boxes must follow.
wait_popup open || fail "no PRESETS NOT READ box"
sleep 0.5
centred_box > /dev/null
capture "$out/pendrel-start-message-100.png"
read -r bx by bw bh <<< "$(popup_geometry)"
xdotool mousemove $((bx + bw / 2)) $((by + bh * 95 / 100 - 12)) click 1   # OK
wait_popup closed || fail "the box did not close"
xdotool windowmove "$window" 140 100
sleep 1

click_at 358 49      # LEARN
sleep 4
click_at 41 93       # LISTEN
sleep 5
click_at 41 93       # STOP

# A name typed into a folder that is not there: refused in a box (no word of names that are not UTF-8, none lies
# there). A quit asked for while it stands (the takes are not exported) takes it down while the quit box asks;
# CANCEL brings it back where it stood.
click_at 571 37      # EXPORT
wait_popup open || fail "no chooser"
sleep 0.5
read -r cx cy cw ch <<< "$(centred_box)"
xdotool mousemove $((cx + cw / 2)) $((cy + ch - 63)) click 1
xdotool key ctrl+a
xdotool type --delay 30 missing/KitX
xdotool mousemove $((cx + cw - 62)) $((cy + ch - 24)) click 1
sleep 1
wait_popup open || fail "no EXPORT FAILED box"
refused_box="$(centred_box)"
[ -n "$check" ] && capture "$check/refused-missing-folder.png"
press_close_button
wait_popup closed || fail "the box stayed over the quit box"
sleep 1
[ -n "$check" ] && capture_window "$check/quit-box-without-the-refusal.png"
click_at 268 194     # CANCEL
wait_popup open || fail "the box did not come back after CANCEL"
sleep 0.5
[ "$(centred_box)" = "$refused_box" ] || fail "the box came back at $(popup_geometry), not at $refused_box"
[ -n "$check" ] && capture "$check/refusal-back-after-cancel.png"
read -r bx by bw bh <<< "$refused_box"
xdotool mousemove $((bx + bw / 2)) $((by + bh * 95 / 100 - 12)) click 1   # OK
wait_popup closed || fail "the box did not close"
sleep 1

click_at 571 37      # EXPORT
wait_popup open || fail "no chooser"
sleep 0.5

# JUCE's chooser, centred over the window: its file-name field and Choose button sit at its bottom.
read -r cx cy cw ch <<< "$(centred_box)"
[ -n "$check" ] && capture "$check/chooser.png"
xdotool mousemove $((cx + cw / 2)) $((cy + ch - 63)) click 1
xdotool key ctrl+a
xdotool type --delay 30 MyKit
xdotool mousemove $((cx + cw - 62)) $((cy + ch - 24)) click 1
wait_popup closed || fail "the chooser did not close"
sleep 1
capture_window "$out/pendrel-overwrite-100.png"

# A quit asked for meanwhile (the window manager's close) puts the quit box over the question, drawn whole; its
# CANCEL leaves the question standing.
xdotool key alt+F4
sleep 1
[ -n "$check" ] && capture_window "$check/quit-over-the-question.png"
click_at 268 194     # CANCEL

click_at 408 194     # OVERWRITE
wait_popup open || fail "no EARLIER EXPORT SET ASIDE box"
sleep 0.5
read -r bx by bw bh <<< "$(centred_box)"
capture "$out/pendrel-set-aside-100.png"
xdotool mousemove $((bx + bw / 2)) $((by + bh * 95 / 100 - 12)) click 1   # OK

# Then the box that names every leftovers folder in the kit folder with its size, alone in its place.
sleep 1
wait_popup open || fail "no CUT-OFF EXPORTS KEPT box"
read -r bx by bw bh <<< "$(centred_box)"
capture "$out/pendrel-kept-100.png"
xdotool mousemove $((bx + bw / 2)) $((by + bh * 95 / 100 - 12)) click 1   # OK
wait_popup closed || fail "the box did not close"
sleep 1
[ -n "$check" ] && capture_window "$check/summary-after-the-box.png"
[ -n "$(ls -d "$home/Documents/MyKit/.pendrel-cut-off-export-"* 2>/dev/null)" ] || fail "nothing was set aside"
echo "boxes centred over the window, one at a time"
