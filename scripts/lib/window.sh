#!/usr/bin/env bash
# Driving a program's real window inside an X server with the mouse (xdotool) and capturing it (ImageMagick's
# import). Sourced by the scripts that take screenshots of the running programs; sets `app`, `home` and `window`.

# start_program NAME EXECUTABLE HOME_DIR: starts the program with that HOME and waits for its window, which is
# named NAME, up to 30 s (a loaded two-core CI machine running other tests beside it can take over 10 s).
start_program() {
    home="$3"
    HOME="$home" "$2" > "$home/program.log" 2>&1 &
    app=$!

    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "$1 opened no window" >&2; cat "$home/program.log" >&2; exit 1; }
    start_x_traffic
    sleep 2   # first paint and the first refresh ticks
}

# use_paced_input HOME_DIR RATE CHANNELS silence|drums: the ALSA default device there reads its input from a pipe
# fed at a sound card's pace (realtime-feed.py: silence, or a drum track) and discards its output. Sets `feeder`,
# the feeding process, which the caller stops.
use_paced_input() {
    mkfifo "$1/input.raw"
    cat > "$1/.asoundrc" <<ASOUND
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$1/input.raw"
    format "raw"
    hint { show on description "Paced input" }
}
ASOUND
    "$(dirname "${BASH_SOURCE[0]}")/realtime-feed.py" "$1/input.raw" "$2" "$3" "$4" &
    # shellcheck disable=SC2034  # the caller's
    feeder=$!
}

stop_program() {
    [ -n "${app:-}" ] || return 0
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    stop_x_traffic
}

# quit_on_sigterm NAME: sends the started program SIGTERM and waits up to 20 s for it; a program still running
# then is killed and reported through the caller's `fail`. Sets `status` to the program's exit status.
quit_on_sigterm() {
    kill -TERM "$app"
    local waited=0
    while kill -0 "$app" 2>/dev/null && [ "$waited" -lt 200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$app" 2>/dev/null; then
        kill -KILL "$app"
        fail "$1 did not quit after SIGTERM"
    fi
    wait "$app"
    status=$?
}

# JUCE 7 reads the X events of its connection only when new bytes arrive there. Its timers' round trips (an open
# menu asks for the pointer and the focus twenty times a second, a repaint looks for its completion) read clicks,
# keys and focus changes into Xlib's queue, where they wait for the next X traffic; an open menu closes itself
# when the focus it was given does not arrive within its first tick. Without a window manager nothing else talks to
# the program, so while it runs a property of its window (one JUCE ignores) is set every 20 ms, and no event waits
# longer than that.
start_x_traffic() {
    local steps=""
    for _ in $(seq 50); do steps="$steps set_window --role shots $window sleep 0.02"; done
    # shellcheck disable=SC2086
    ( while kill -0 "$app" 2>/dev/null; do xdotool $steps || sleep 0.02; done ) > /dev/null 2>&1 &
    x_traffic=$!
}

stop_x_traffic() {
    [ -n "${x_traffic:-}" ] || return 0
    kill "$x_traffic" 2>/dev/null || true
    wait "$x_traffic" 2>/dev/null || true
    x_traffic=""
}

# The geometry "X Y WIDTH HEIGHT" of the open popup (a menu, callout or chooser): the visible window that is
# neither the main one nor the server's own.
popup_geometry() {
    local id geometry X Y WIDTH HEIGHT screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$id" = "$window" ] && continue
        geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue   # closed meanwhile
        eval "$geometry"
        [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ] && [ "$WIDTH" -lt "$screen_width" ] || continue
        echo "$X $Y $WIDTH $HEIGHT"
        return 0
    done
    return 1
}

# wait_popup open|closed: waits up to 5 s for a popup to be open or closed; false when it is not.
wait_popup() {
    for _ in $(seq 50); do
        if [ "$1" = open ]; then popup_geometry > /dev/null && return 0; else popup_geometry > /dev/null || return 0; fi
        sleep 0.1
    done
    return 1
}

# Everything visible on the screen (the window and an open menu) as one rectangle; windows as large as the
# screen (the server's own) are left out.
visible_area() {
    local left=100000 top=100000 right=0 bottom=0 id geometry X Y WIDTH HEIGHT
    local screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue   # closed meanwhile
        eval "$geometry"
        [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ] && [ "$WIDTH" -lt "$screen_width" ] || continue
        [ "$X" -lt "$left" ] && left=$X
        [ "$Y" -lt "$top" ] && top=$Y
        [ $((X + WIDTH)) -gt "$right" ] && right=$((X + WIDTH))
        [ $((Y + HEIGHT)) -gt "$bottom" ] && bottom=$((Y + HEIGHT))
    done
    echo "$((right - left))x$((bottom - top))+$left+$top"
}

# The main window alone.
window_area() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}

# capture NAME: the whole screen area in use, written as NAME.
capture() {
    import -window root -crop "$(visible_area)" +repage "$1"
}

# capture_window NAME: the main window alone.
capture_window() {
    import -window root -crop "$(window_area)" +repage "$1"
}
