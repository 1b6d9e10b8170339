#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel in its real window, opens
# the UI-scale menu with the mouse, captures the window with the open menu, switches to 200 % from the menu and
# captures again. Writes OUT/pendrel-header-100.png and OUT/pendrel-header-200.png.
# Usage: pendrel-window-shots.sh PENDREL_EXECUTABLE OUT_DIR
set -euo pipefail

pendrel="$1"
out="$2"
home="$(mktemp -d)"
trap 'kill -TERM "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -rf "$home"' EXIT

HOME="$home" "$pendrel" > "$home/pendrel.log" 2>&1 &
app=$!

window=""
for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name '^Pendrel$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "Pendrel opened no window" >&2; cat "$home/pendrel.log" >&2; exit 1; }
sleep 2   # first paint and the first refresh ticks

# Everything visible on the screen (the window and an open menu) as one rectangle; windows as large as the
# screen (the server's own) are left out.
visible_area() {
    local left=100000 top=100000 right=0 bottom=0 id X Y WIDTH HEIGHT
    local screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ] && [ "$WIDTH" -lt "$screen_width" ] || continue
        [ "$X" -lt "$left" ] && left=$X
        [ "$Y" -lt "$top" ] && top=$Y
        [ $((X + WIDTH)) -gt "$right" ] && right=$((X + WIDTH))
        [ $((Y + HEIGHT)) -gt "$bottom" ] && bottom=$((Y + HEIGHT))
    done
    echo "$((right - left))x$((bottom - top))+$left+$top"
}

# Clicks the centre of the UI-scale button, 14 logical pixels in from the right and bottom edges (100 % or 200 %).
open_scale_menu() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local scale=$((WIDTH / 700))
    xdotool mousemove $((X + WIDTH - 14 * scale)) $((Y + HEIGHT - 14 * scale)) click 1
    sleep 1
}

open_scale_menu
import -window root -crop "$(visible_area)" +repage "$out/pendrel-header-100.png"

# "200%" is the third item; the menu takes the arrow keys like a mouse.
xdotool key Down Down Down Return
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1400 ] && [ "$HEIGHT" -eq 608 ] || { echo "window is ${WIDTH}x${HEIGHT} after choosing 200%" >&2; exit 1; }

open_scale_menu
import -window root -crop "$(visible_area)" +repage "$out/pendrel-header-200.png"
xdotool key Escape
