#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb), under a window manager (Openbox) as on a desktop:
# starts the built Pendrel in its real window on an ALSA device fed a drum track at a sound card's pace, five
# channels, with no zenity or kdialog on PATH (JUCE's own chooser opens). Routes slots 2 to 5 to channels 2 to 5,
# learns, listens until the 12 x 5 matrix is full (60 takes on five slots: 300 files), exports once into MyKit, then
# again into MyKit, answering the window's question about the folder with OVERWRITE while the window is captured
# over and over. Writes OUT/pendrel-exporting-100.png (the first capture taken while the second export writes); with
# CHECK_DIR, every capture of that export there.
# Usage: pendrel-exporting-shots.sh PENDREL_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"

pendrel="$1"
out="$2"
check="${3:-}"
home="$(mktemp -d)"
feeder=""
shooter=""
trap 'stop_pendrel; [ -n "$feeder" ] && kill "$feeder" 2>/dev/null; [ -n "$shooter" ] && kill "$shooter" 2>/dev/null; stop_window_manager; rm -rf "$home"' EXIT
fail() { echo "$*" >&2; exit 1; }

start_window_manager
mkdir -p "$home/Documents" "$home/bin"
use_paced_input "$home" 48000 5 drums
cat > "$home/pendrel-without-desktop-choosers" <<WRAPPER
#!/bin/sh
PATH="$home/bin" exec "$pendrel"
WRAPPER
chmod +x "$home/pendrel-without-desktop-choosers"
start_pendrel "$home/pendrel-without-desktop-choosers" "$home"

# click_popup_item INDEX COUNT: item INDEX (0-based) of an open slot-input popup of COUNT items, 14 pixels each.
click_popup_item() {
    local px py pw ph
    read -r px py pw ph <<< "$(popup_geometry)" || fail "no popup menu open"
    local border=$(((ph - $2 * 14) / 2))
    xdotool mousemove $((px + pw / 2)) $((py + border + $1 * 14 + 7)) click 1
    sleep 1
}

# export_into NAME: EXPORT, the name typed in JUCE's chooser, Choose.
export_into() {
    click_at 571 37      # EXPORT
    wait_popup open || fail "no chooser"
    sleep 0.5
    local cx cy cw ch
    read -r cx cy cw ch <<< "$(popup_geometry)"
    xdotool mousemove $((cx + cw / 2)) $((cy + ch - 63)) click 1
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    xdotool mousemove $((cx + cw - 62)) $((cy + ch - 24)) click 1
    wait_popup closed || fail "the chooser did not close"
}

click_at 644 37          # SETTINGS
for slot in 2 3 4 5; do
    click_at 400 $((132 + 15 * (slot - 1)))   # the slot's input box
    click_popup_item "$slot" 25                # Mono <slot>
done
click_at 517 255         # OK
sleep 1

click_at 358 49          # LEARN
sleep 6
click_at 41 93           # LISTEN
sleep 60                 # the matrix fills and listening stops
[ -n "$check" ] && capture_window "$check/takes.png"

staging="$home/Documents/MyKit/.pendrel-export"

# start_shooting DIR: the window as the screen shows it, over and over while an export writes (its hidden folder is
# there), into DIR; stop_shooting ends it and keeps the whole pictures.
start_shooting() {
    mkdir -p "$1"
    local area
    area="$(window_area)"
    ( n=0; while true; do
        if [ -d "$staging" ]; then
            shot="$1/$(printf %03d $n).png"
            # Kept only when the export was still writing once the screen had been read.
            if import -window root -crop "$area" +repage "$shot" && [ -d "$staging" ]; then n=$((n + 1)); else rm -f "$shot"; fi
        else
            sleep 0.01
        fi
      done ) &
    shooter=$!
}

stop_shooting() {
    for _ in $(seq 600); do [ -d "$staging" ] && break; sleep 0.02; done
    for _ in $(seq 1200); do [ -d "$staging" ] || break; sleep 0.05; done
    kill "$shooter"; wait "$shooter" 2>/dev/null || true; shooter=""
    # A capture cut off by the kill is no picture.
    for shot in "$1"/[0-9]*.png; do identify "$shot" > /dev/null 2>&1 || rm -f "$shot"; done
}

# The first export goes into a new folder: it starts as the chooser closes.
start_shooting "$home/first"
export_into MyKit
stop_shooting "$home/first"
sleep 2
files=$(find "$home/Documents/MyKit" -name '*.wav' | wc -l)
echo "first export: $files files, $(du -sh "$home/Documents/MyKit" | cut -f1), $(ls "$home/first" | wc -l) captures while it wrote"
[ -n "$check" ] && for shot in "$home/first"/[0-9]*.png; do cp "$shot" "$check/first-$(basename "$shot")"; done
click_at 292 193         # CLOSE in the summary
sleep 1

export_into MyKit
sleep 1.5   # the window's question about the folder that exists
shots="$home/shots"
start_shooting "$shots"
click_at 408 194 &       # OVERWRITE (the click returns after its pause; the captures begin meanwhile)
stop_shooting "$shots"
first="$(ls "$shots"/[0-9]*.png 2>/dev/null | head -n 1)"
[ -n "$first" ] || fail "no capture while the export wrote"
cp "$first" "$out/pendrel-exporting-100.png"
[ -n "$check" ] && cp "$shots"/[0-9]*.png "$check/"
echo "$(ls "$shots"/[0-9]*.png | wc -l) captures while the export wrote"
