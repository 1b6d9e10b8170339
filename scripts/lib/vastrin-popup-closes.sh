#!/usr/bin/env bash
# Runs inside an X server: starts the built Vastrin standalone in its real window on an ALSA null device and, at
# 100 % and at 200 %, opens and closes what covers its editor as a person would (the SAMPLES panel, PLACES and the
# path menu inside it, the LINK list, the information panel from the logo), capturing the window before each opens
# and after it closed. Every pair must be the same picture: no border line left on the scope or the header and the
# I/O meters drawn whole. Prints the pixels of each pair that differ by more than 2 % and fails when a pair does;
# the pictures are kept in OUT_DIR.
# Usage: vastrin-popup-closes.sh VASTRIN_EXECUTABLE OUT_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"   # use_null_audio
source "$(dirname "${BASH_SOURCE[0]}")/vastrin-window.sh"

vastrin="$1"
out="$2"
mkdir -p "$out"
home=""
trap 'stop_program; [ -n "$home" ] && rm -rf "$home"' EXIT

fail() { echo "$*" >&2; exit 1; }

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
    local preset="$1"
    percent="$2"
    home="$(mktemp -d)"
    use_null_audio "$home"
    start_vastrin_with_a_kick "$vastrin" "$home" "$preset"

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
