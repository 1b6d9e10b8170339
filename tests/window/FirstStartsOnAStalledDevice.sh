#!/usr/bin/env bash
# Starts a built program for the first time (a fresh HOME each time) under a window manager (Openbox), on a default
# capture device that opens and never delivers (ALSA's `file` plugin on a pipe held open, never written), COUNT
# times: its window must show at its size from the moment it is first seen, centred on the screen, never 128 x 128
# at the screen's corner (as it did once in five starts: the window was made on the desktop before its content);
# Pendrel's NO AUDIO box must come up centred over it. Run it under `xvfb-run -a`.
# Usage: FirstStartsOnAStalledDevice.sh <executable> Pendrel|Vastrin <width> <height> [COUNT] (the window's size at
# 100 %, its frame left out)
set -u

program="$1" name="$2" width="$3" height="$4" count="${5:-10}"
home=""
trap 'stop_program; stop_window_manager; [ -n "$home" ] && rm -rf "$home"' EXIT
fail() { echo "FAIL (start $run): $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"
start_window_manager || exit 1
read -r screen_width screen_height <<< "$(xdotool getdisplaygeometry)"

# box_centred: true when the NO AUDIO box (`box`) stands centred over the window (`centre_x`, `centre_y`); sets
# `box_x` and `box_y`.
box_x="" box_y=""
box_centred() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$box")" || return 1
    box_x=$((X + WIDTH / 2)) box_y=$((Y + HEIGHT / 2))
    [ $((box_x - centre_x)) -le 20 ] && [ $((centre_x - box_x)) -le 20 ] \
        && [ $((box_y - centre_y)) -le 40 ] && [ $((centre_y - box_y)) -le 40 ]
}

for run in $(seq "$count"); do
    home="$(mktemp -d)"
    use_stalled_input "$home"

    HOME="$home" "$program" > "$home/program.log" 2>&1 &
    app=$!
    window="$(wait_for_window "^$name\$" 300)" || fail "no window"

    # As first seen, and again once the program has settled.
    for moment in first settled; do
        [ "$moment" = settled ] && sleep 1
        eval "$(geometry_shell "$window")" || fail "the window went"
        [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ] \
            || fail "the window showed ${WIDTH} x ${HEIGHT} ($moment), not $width x $height"
        centre_x=$((X + WIDTH / 2)) centre_y=$((Y + HEIGHT / 2))
        [ $((centre_x - screen_width / 2)) -le 40 ] && [ $((screen_width / 2 - centre_x)) -le 40 ] \
            && [ $((centre_y - screen_height / 2)) -le 60 ] && [ $((screen_height / 2 - centre_y)) -le 60 ] \
            || fail "the window's centre was at $centre_x, $centre_y ($moment), not the screen's"
    done

    if [ "$name" = Pendrel ]; then
        box="$(wait_for_window '^NO AUDIO$' 150)" || fail "no NO AUDIO box"
        # The window manager places the box in its own time; the program then puts it back over its window.
        wait_until 200 box_centred || fail "the NO AUDIO box's centre was at $box_x, $box_y, the window's at $centre_x, $centre_y"
    fi

    stop_program
    exec 3>&-
    rm -rf "$home"
    home=""
done

echo "ok: $name showed its window at $width x $height, centred, in $count first starts on a stalled device"
