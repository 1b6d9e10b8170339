#!/usr/bin/env bash
# Runs inside an X server: starts the built Vastrin standalone in its real window on an ALSA null device and, at
# 100 % and at 200 %, opens and closes what covers its editor as a person would (the SAMPLES panel, PLACES and the
# path menu inside it, the LINK list, the information panel from the logo), capturing the window before each opens
# and after it closed. Every pair must be the same picture: no border line left on the scope or the header and the
# I/O meters drawn whole. Prints the pixels of each pair that differ by more than 2 % and fails when a pair does;
# the pictures are kept in OUT_DIR.
# Usage: vastrin-popup-closes.sh VASTRIN_EXECUTABLE OUT_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"   # use_null_audio; the window helpers come with it

vastrin="$1"
out="$2"
mkdir -p "$out"
home=""
trap 'stop_program; [ -n "$home" ] && rm -rf "$home"' EXIT

fail() { echo "$*" >&2; exit 1; }

# Moves to editor point (x, y) in logical pixels, coming in from the left as a hand does.
move_to() {
    xdotool mousemove $((ex + ($1 - 4) * scale)) $((ey + $2 * scale))
    xdotool mousemove $((ex + $1 * scale)) $((ey + $2 * scale))
    sleep 0.3
}
click_at() { move_to "$1" "$2"; xdotool click 1; sleep 1; }
# The mouse rests where it lights nothing and shows no tooltip before each picture.
rest() { xdotool mousemove $((ex + 330 * scale)) $((ey + 30 * scale)); sleep 1.5; }

differences=0
compare_pair() {
    local name="$1" pixels
    # A fade ends a thousandth short of its end, a level or so of a channel: invisible, and left out here.
    pixels="$(compare -metric AE -fuzz 2% "$out/$name-before-$percent.png" "$out/$name-after-$percent.png" \
                  "$out/$name-diff-$percent.png" 2>&1 || true)"
    echo "$name at $percent %: $pixels pixels differ"
    [ "$pixels" = 0 ] || differences=$((differences + 1))
}
before() { rest; capture_window "$out/$1-before-$percent.png"; }
after() { rest; sleep 1; capture_window "$out/$1-after-$percent.png"; compare_pair "$1"; }

run_at() {
    local preset="$1" X Y WIDTH HEIGHT
    percent="$2"
    scale=$((preset / 2 + 1))
    home="$(mktemp -d)"
    use_null_audio "$home"
    mkdir -p "$home/.config/VELMORA_DSP/Vastrin" "$home/Samples/Kicks"
    sox -n -r 48000 -b 16 "$home/Samples/Kicks/Kick Hard.wav" synth 0.3 sine 60 fade 0 0.3 0.25 vol 0.8
    cat > "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="uiScalePreset" val="$preset"/>
  <VALUE name="sampleBrowserFavoriteFolders" val="$home/Samples/Kicks"/>
</PROPERTIES>
XML

    start_program Vastrin "$vastrin" "$home"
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

    # The SAMPLES panel, closed by a click outside it.
    before samples
    click_at 624 35
    capture_window "$out/samples-open-$percent.png"
    click_at 350 385
    after samples

    # PLACES and the path menu, each closed with Escape; the panel stays open under them.
    click_at 624 35
    before places
    click_at 205 88
    wait_popup open || fail "PLACES opened no menu at $percent %"
    capture "$out/places-open-$percent.png"
    xdotool key Escape
    wait_popup closed || fail "PLACES stayed open after Escape"
    after places

    before path-menu
    click_at 300 253
    if wait_popup open; then
        capture "$out/path-menu-open-$percent.png"
        xdotool key Escape
        wait_popup closed || fail "the path menu stayed open after Escape"
    fi
    after path-menu
    click_at 350 385

    # The LINK list, closed by a click outside it.
    before link
    click_at 520 35
    capture_window "$out/link-open-$percent.png"
    click_at 350 385
    after link

    # The information panel from the logo, closed by a click.
    before info
    click_at 80 30
    capture_window "$out/info-open-$percent.png"
    click_at 350 385
    after info

    stop_program
    rm -rf "$home"
    home=""
}

run_at 0 100
run_at 2 200
[ "$differences" -eq 0 ] || fail "$differences pictures differ after a close"
