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

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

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

# Moves to editor point (x, y) in logical pixels, coming in from the left as a hand does.
move_to() {
    xdotool mousemove $((ex + ($1 - 4) * scale)) $((ey + $2 * scale))
    xdotool mousemove $((ex + $1 * scale)) $((ey + $2 * scale))
    sleep 0.3
}
click_at() { move_to "$1" "$2"; xdotool click 1; sleep 1; }
double_click_at() { move_to "$1" "$2"; xdotool click --repeat 2 --delay 80 1; sleep 1.5; }

run_at() {
    local preset="$1" home="/home/velmora" X Y WIDTH HEIGHT mx my mw mh
    percent="$2"
    scale=$((preset / 2 + 1))   # presets 0 and 2: 100 % and 200 %
    rm -rf "$home"
    mkdir -p "$home"/{Desktop,Documents,Downloads,Music,Samples/Snares,Samples/Kicks} "$home/.config/VELMORA_DSP/Vastrin"
    sox -n -r 48000 -b 16 "$home/Samples/Kicks/Kick Hard.wav" synth 0.3 sine 60 fade 0 0.3 0.25 vol 0.8
    cat > "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="uiScalePreset" val="$preset"/>
  <VALUE name="sampleBrowserFavoriteFolders" val="$home/Samples/Kicks"/>
</PROPERTIES>
XML

    start_program Vastrin "$vastrin" "$home"
    # The window opens at 100 % and takes the saved scale from its editor; the editor fills its bottom right,
    # inside a 1-pixel frame.
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -eq $((700 * scale + 2)) ] && break
        sleep 0.1
    done
    [ "$WIDTH" -eq $((700 * scale + 2)) ] || fail "the window is ${WIDTH} wide at $percent %"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ex=$((X + 1))
    ey=$((Y + HEIGHT - 1 - 400 * scale))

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
