#!/usr/bin/env bash
# Starts and quits a built program on one home five times (twice at 100 %, then three times at 200 %), on a bare X
# server and then under a window manager (Openbox: a 20 px title bar and a 1 px border around the window): every
# start opens the window where the last one was left and at its size, from the moment it is first seen. Pendrel's
# window once opened 1 px right and 20 px down of where it was at every start under the window manager. Pendrel
# starts at 100 % whatever scale it was left at (only presets keep settings), so it is switched to 200 % in each of
# those runs; Vastrin keeps its scale. Run it under `xvfb-run -a` with a screen of 2400 x 1600 at least.
# Usage: WindowKeepsItsPlace.sh <executable> Pendrel|Vastrin
set -u

program="$1" name="$2"
home="$(mktemp -d)"
manager="no window manager" percent=100 run=0
trap 'stop_program; stop_window_manager; rm -rf "$home"' EXIT
fail() { echo "FAIL ($name, $manager, $percent %, start $run): $*"; cat "$home/program.log" 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"

# A place from which the window at 200 % still fits on the screen, the one the creeping window was seen from.
write_settings "$home/.config/$name.settings" windowX 452 windowY 388

# Vastrin's interface scale: 0 is 100 %, 2 is 200 %.
vastrin_scale() {
    write_settings "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" uiScalePreset "$1"
}

geometry() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$window")" || return 1
    echo "$X $Y $WIDTH $HEIGHT"
}

# wait_for_geometry EXPECTED: up to 10 s for the window to show EXPECTED ("X Y WIDTH HEIGHT"); false when it does not.
wait_for_geometry() {
    for _ in $(seq 100); do
        [ "$(geometry)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# wait_until_still: the window's geometry once it has not changed for 0.3 s (a window manager places a
# new window on its own time), in `now`.
wait_until_still() {
    local last="" same=0
    for _ in $(seq 100); do
        now="$(geometry)"
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
        [ "$same" -ge 3 ] && return 0
        sleep 0.1
    done
    fail "the window did not keep still (last at $now)"
}

# Pendrel's UI-scale button (14 logical pixels in from the canvas's bottom right), then "200%", the menu's third and
# last item, with the mouse (a menu takes keys only once the focus it asked for has come, late on a loaded machine).
# A menu that closed before the click is opened again.
pendrel_to_200() {
    local X Y WIDTH HEIGHT mx my mw mh
    eval "$(geometry_shell "$window")"
    for _ in 1 2 3; do
        xdotool mousemove $((X + 686)) $((Y + 290)) click 1
        wait_popup open || continue
        read -r mx my mw mh <<< "$(popup_geometry)"
        # A menu selects the item it has lit, which it does only once it has seen the pointer there (late on a
        # loaded machine); and it takes no click in its first 250 ms, counted from before it could be seen.
        hover_seen $((mx + mw / 2)) $((my + mh * 5 / 6)) || true
        xdotool sleep 0.3 click 1
        wait_for_geometry "$X $Y 1400 608" && return 0
    done
    fail "the window went to $(geometry) at 200 %, not 1400 x 608 at $X, $Y"
}

# matches EXPECTED: the window shows EXPECTED, "X Y WIDTH HEIGHT" or "X Y" (its place alone).
matches() {
    local shown
    shown="$(geometry)"
    [ "$(echo "$shown" | cut -d' ' -f1-"$(echo "$1" | wc -w)")" = "$1" ]
}

for manager in "no window manager" Openbox; do
    # The first start under the window manager is placed by its frame: the runs after it are compared.
    expected=""
    [ "$manager" = Openbox ] && { start_window_manager || exit 1; }

    for run in 1 2 3 4 5; do
        percent=$((run < 3 ? 100 : 200))
        if [ "$name" = Vastrin ] && [ "$run" = 3 ]; then
            vastrin_scale 2
            [ -n "$expected" ] && expected="${expected% * *}"   # the kept scale sets another size
        fi

        launch_program "$name" "$program" "$home"

        # As first seen, and again once a window manager has had its time to place it.
        if [ -n "$expected" ]; then
            matches "$expected" || fail "the window first showed at $(geometry), left at $expected"
        fi
        wait_until_still
        if [ -n "$expected" ]; then
            matches "$expected" || fail "the window opened at $now, left at $expected"
        fi

        [ "$name" = Pendrel ] && [ "$percent" = 200 ] && pendrel_to_200
        left="$(geometry)"

        quit_on_sigterm "$name"
        stop_x_traffic
        [ "$status" -eq 0 ] || fail "$name ended with status $status"
        wait_for_no_window "^$name\$" || fail "the window stayed after the quit"

        # Pendrel opens at 100 % whatever the scale it was left at.
        if [ "$name" = Pendrel ]; then expected="${left% * *} 700 304"; else expected="$left"; fi
    done
    [ "$name" = Vastrin ] && vastrin_scale 0
done

echo "ok: $name opened where it was left and at its size in 10 starts (100 % and 200 %, with and without a window manager)"
