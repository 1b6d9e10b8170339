#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Vastrin standalone in its real
# window on a generated sample library and uses the sample browser as a person would, once at 100 % and once at
# 200 %: opens it with SAMPLES, walks down from "/" with the arrow keys and Return, then by clicking folder rows,
# marks a folder as favourite with its star, stages a file with a double click and the rest with ADD ALL, loads the
# BIN with LOAD BIN (which closes the browser), opens the browser again and selects a file with the mouse and the
# Down key. Writes OUT/vastrin-columns-100.png and OUT/vastrin-columns-200.png (the window alone).
# Usage: vastrin-columns-shots.sh VASTRIN_EXECUTABLE OUT_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

vastrin="$1"
out="$2"
homes=()
trap 'stop_program; rm -rf "${homes[@]}"' EXIT

fail() { echo "$*" >&2; exit 1; }

# The sample library: Library/{Drums,Loops,Percussion}, Drums/{Cymbals,Hats,Kicks,Snares,Toms},
# Snares/{Acoustic,Brush,Electronic}; Acoustic holds tagged snare hits, a hidden file and a text file.
make_library() {
    local library="$1/Library" v rr
    mkdir -p "$library"/{Loops,Percussion} "$library"/Drums/{Cymbals,Hats,Kicks,Toms} \
             "$library"/Drums/Snares/{Brush,Electronic} "$library"/Drums/Snares/Acoustic
    for v in 1 2 3 4; do
        for rr in 1 2; do
            sox -q -n -r 48000 -b 24 -c 1 "$library/Drums/Snares/Acoustic/snare_v${v}_rr${rr}.wav" \
                synth 0.25 pinknoise fade q 0 0.25 0.24 vol "0.$((v * 2))"
        done
    done
    sox -q -n -r 48000 -b 16 -c 1 "$library/Drums/Snares/Acoustic/Snare Rim.WAV" synth 0.1 whitenoise fade q 0 0.1 0.09
    echo "notes" > "$library/Drums/Snares/Acoustic/notes.txt"
    echo "x" > "$library/Drums/Snares/Acoustic/.DS_Store"
}

# The browser's order of names: letter case folded, then the exact text (C locale; sort -f breaks ties bytewise).
folders_in() {
    find -L "$1" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' | LC_ALL=C sort -f
}

row_of() {
    local index
    index="$(folders_in "$1" | grep -n -x -F "$2" | cut -d: -f1)"
    [ -n "$index" ] || fail "$2 is not listed in $1"
    echo $((index - 1))
}

# Design coordinates of the 700 x 400 editor (the browser's layout at any scale is this times the scale): the
# four columns start at x 8, 131, 254, 377 and y 104, rows are 19 high; the editor fills the window's bottom
# right inside a 1-pixel frame.
column_x=(8 131 254 377)
scale=1

at() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH - 1 - 700 * scale + $1 * scale)) $((Y + HEIGHT - 1 - 400 * scale + $2 * scale))
}

click_at() { at "$1" "$2"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.6; }

# click_row COLUMN ROW [X-IN-ROW]: a single click on that row (at 30 design units in, or the given x).
click_row() { click_at $((column_x[$1] + ${3:-30})) $((104 + 19 * $2 + 9)); }

double_click_row() {
    at $((column_x[$1] + 30)) $((104 + 19 * $2 + 9))
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
    sleep 0.6
}

key() { xdotool key --delay 120 "$@"; sleep 0.5; }

# With SHOT_STEPS set, the window after each step is kept as OUT/step-<percent>-<n>.png for looking at.
step=0
step_shot() {
    [ -n "${SHOT_STEPS:-}" ] || return 0
    step=$((step + 1))
    capture_window "$out/step-$scale-$step.png"
}

browse() {
    local percent="$1" home tmp_row home_row
    home="$(mktemp -d /tmp/0vastrin-columns.XXXXXX)"
    homes+=("$home")
    scale=$((percent / 100))
    make_library "$home"
    mkdir -p "$home/.config/VELMORA_DSP/Vastrin"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="uiScalePreset" val="%d"/>\n</PROPERTIES>\n' \
        $((scale == 2 ? 2 : 0)) > "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties"

    start_program Vastrin "$vastrin" "$home"
    xdotool windowfocus "$window" 2>/dev/null || true

    click_at $((586 + 38)) $((24 + 11))   # SAMPLES: the browser opens at "/", column 0 focused
    step_shot

    # Down to /tmp with the keys (the first Down selects row 0), Return opens it into column 1.
    tmp_row="$(row_of / tmp)"
    local downs=()
    for _ in $(seq 0 "$tmp_row"); do downs+=(Down); done
    key "${downs[@]}"
    key Return
    step_shot

    home_row="$(row_of /tmp "$(basename "$home")")"
    [ "$home_row" -lt 7 ] || fail "$(basename "$home") is row $home_row of /tmp, below the visible rows"
    click_row 1 "$home_row"            # column 2: the home folder
    step_shot
    click_row 2 "$(row_of "$home" Library)"
    click_row 3 "$(row_of "$home/Library" Drums)"      # from the last column: everything moves one level left
    click_row 3 "$(row_of "$home/Library/Drums" Snares)"
    click_row 3 "$(row_of "$home/Library/Drums/Snares" Acoustic)"
    step_shot

    # The star of Snares (column 1 lists Drums): a favourite, and Acoustic stays open.
    click_row 1 "$(row_of "$home/Library/Drums" Snares)" 92
    step_shot
    grep -q "Snares" "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" || fail "the star click made no favourite"

    # Column 3 lists the Acoustic files after no folders: a double click stages one, ADD ALL the rest.
    double_click_row 3 1
    click_at $((440 + 28)) $((78 + 10))   # ADD ALL
    click_at $((614 + 26)) $((78 + 10))   # LOAD BIN: loads and closes the browser

    click_at $((586 + 38)) $((24 + 11))   # SAMPLES again: the BIN shows what the slot plays
    click_row 3 2
    key Down
    sleep 1
    capture_window "$out/vastrin-columns-$percent.png"
    stop_program
    app=""
}

browse 100
browse 200
echo "the browser was used at 100 % and 200 %"
