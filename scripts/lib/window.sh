#!/usr/bin/env bash
# Driving a program's real window inside an X server with the mouse (xdotool) and capturing it (ImageMagick's
# import). Sourced by the scripts that take screenshots of the running programs; sets `app`, `home` and `window`.

# start_program NAME EXECUTABLE HOME_DIR: starts the program with that HOME and waits for its window, which is
# named NAME, up to 30 s (a loaded two-core CI machine running other tests beside it can take over 10 s).
start_program() {
    launch_program "$@"
    sleep 2   # first paint and the first refresh ticks
}

# launch_program NAME EXECUTABLE HOME_DIR: start_program up to the moment the window is first seen. Pendrel says at
# its start a device that opens nothing (a machine without a sound card, as these machines are): a home that chose
# no device is given ALSA's null device, which opens, as its default.
launch_program() {
    home="$3"
    if [ "$1" = Pendrel ] && [ ! -e "$home/.asoundrc" ]; then
        printf 'pcm.!default { type null }\n' > "$home/.asoundrc"
    fi
    HOME="$home" "$2" > "$home/program.log" 2>&1 &
    app=$!

    window="$(wait_for_window "^$1\$" 300)" || { echo "$1 opened no window" >&2; cat "$home/program.log" >&2; exit 1; }
    start_x_traffic
}

# wait_for_window NAME_PATTERN [TENTHS]: prints the id of the first visible window whose name matches the pattern,
# waiting up to TENTHS tenths of a second (30 when not given); false when none shows.
wait_for_window() {
    local id=""
    for _ in $(seq "${2:-30}"); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_until TENTHS COMMAND [ARGS...]: runs the command every tenth of a second until it succeeds, up to TENTHS
# tenths of a second (a bound for a loaded machine, whose window manager and program take their time); false when
# it never did.
wait_until() {
    local tenths="$1"
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# wait_for_no_window NAME_PATTERN [TENTHS]: waits up to TENTHS tenths of a second (30 when not given) until no
# visible window's name matches the pattern; false when one still shows.
wait_for_no_window() {
    for _ in $(seq "${2:-30}"); do
        xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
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

# use_stalled_input HOME_DIR: the ALSA default device there ("Stalled input") reads a pipe that this shell holds
# open on descriptor 3 and never writes: it opens and never delivers, as a suspended sound server stalls a read.
# `exec 3>&-` lets it go.
use_stalled_input() {
    mkfifo "$1/stalled.raw"
    cat > "$1/.asoundrc" <<ASOUND
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$1/stalled.raw"
    format "raw"
    hint { show on description "Stalled input" }
}
ASOUND
    exec 3<> "$1/stalled.raw"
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

# Several copies of one program on one `home`, each known by a NAME (A, B, ...).
# start_copy NAME TITLE EXECUTABLE: starts a copy with that home (its output in $home/program-NAME.log) and waits up
# to 30 s for a window titled TITLE of its own, not windowA's or windowB's; sets appNAME, windowNAME and trafficNAME.
start_copy() {
    HOME="$home" "$3" > "$home/program-$1.log" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null); do
            [ "$id" = "${windowA:-}" ] || [ "$id" = "${windowB:-}" ] || window="$id"
        done
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "window $1 did not open"
    start_x_traffic
    sleep 2   # first paint and the first refresh ticks
    eval "app$1=$app window$1=$window traffic$1=$x_traffic"
}

# quit_copy NAME TITLE: SIGTERM, as a desktop's log-out quits it; fails unless that copy ends cleanly within 20 s.
quit_copy() {
    eval "app=\$app$1 x_traffic=\$traffic$1"
    quit_on_sigterm "$2 $1"
    stop_x_traffic
    [ "$status" -eq 0 ] || fail "window $1 ended with status $status"
    eval "app$1='' window$1=''"
}

# write_settings FILE NAME VALUE [NAME VALUE ...]: a settings file holding these values alone, as JUCE writes one.
write_settings() {
    local file="$1"
    shift
    mkdir -p "$(dirname "$file")"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        while [ $# -ge 2 ]; do
            printf '  <VALUE name="%s" val="%s"/>\n' "$1" "$2"
            shift 2
        done
        printf '</PROPERTIES>\n'
    } > "$file"
}

# settings_value NAME: a value of the program's settings file (`settings`), empty when it holds none.
settings_value() {
    grep -o "<VALUE name=\"$1\" val=\"[^\"]*\"" "$settings" 2>/dev/null | head -n 1 | sed 's/.*val="\(.*\)"/\1/'
}

# own_server_home: the start of a script that runs its copies (start_copy) on an X server of its own
# (start_own_x_server): a temporary `home`; at the script's end the copies still running (appA, appB, appC) and the
# processes in `helpers` are killed, the server ended, `at_end` run (a command, as eval runs it) and the home
# removed. `fail` says what failed, with the copies' logs, and ends the script.
own_server_home() {
    home="$(mktemp -d)"
    appA="" appB="" appC="" helpers="" at_end=""
    trap 'for a in $appA $appB $appC $helpers; do kill -KILL "$a" 2>/dev/null; done; end_own_x_server; wait 2>/dev/null; eval "$at_end"; rm -rf "$home"' EXIT
    fail() { echo "FAIL: $*"; cat "$home"/program-*.log 2>/dev/null; exit 1; }
}

# start_own_x_server [SERVER_ARGS] [resets] [LOG]: an X server of the script's own (for a test that ends it under a
# program as a log-out does, and for every test's virtual display: tests/support/xvfb-run-spread.sh): Xvfb with
# SERVER_ARGS (`-screen 0 2400x1600x24` when not given), at a display number spread over a wide range (never :0, a
# desktop's own), which it may take only while free. It never resets unless the second argument is `resets` (a bare
# Xvfb resets whenever its last client leaves and refuses the connections made meanwhile). The server's output goes
# to LOG (appended; none when not given). Waits for the server's own word that it is ready (SIGUSR1 to its parent,
# as xvfb-run waits for it), through a flag its trap sets: a word that comes before the wait starts is not lost
# (xvfb-run's `wait` then waits for the server's end, for good). Sets DISPLAY and `x_server`; false when none
# started.
start_own_x_server() {
    local server_args="${1:--screen 0 2400x1600x24}" log="${3:-/dev/null}" number noreset=-noreset
    [ "${2:-}" = resets ] && noreset=""
    for _ in $(seq 20); do
        number=$((200 + RANDOM % 30000))
        [ -e "/tmp/.X$number-lock" ] && continue
        x_server_ready=""
        trap 'x_server_ready=yes' USR1
        # shellcheck disable=SC2086  # the server's arguments, word by word as xvfb-run's -s takes them
        ( trap '' USR1; exec Xvfb ":$number" $server_args -nolisten tcp $noreset >> "$log" 2>&1 ) &
        x_server=$!
        while [ -z "$x_server_ready" ] && kill -0 "$x_server" 2>/dev/null; do
            sleep 0.05
        done
        # (a server that resets says so again after each reset)
        trap : USR1
        if [ -n "$x_server_ready" ] && kill -0 "$x_server" 2>/dev/null; then
            export DISPLAY=":$number"
            return 0
        fi
        wait "$x_server" 2>/dev/null   # it quit: the number was taken meanwhile
    done
    x_server=""
    return 1
}

# end_own_x_server: ends that server (every client loses its connection) and waits until it is gone.
end_own_x_server() {
    [ -n "${x_server:-}" ] || return 0
    kill -TERM "$x_server" 2>/dev/null || true
    wait "$x_server" 2>/dev/null || true
    x_server=""
}

# end_own_x_server_under NAME...: ends that server under those copies' windows (start_copy); each must end within
# 20 s, with status 1 and a line saying the display was lost, else the caller's `fail`.
end_own_x_server_under() {
    end_own_x_server
    local name pid status
    for name in "$@"; do
        pid="$(eval echo "\$app$name")"
        for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "window $name did not end when its display did"; }
        wait "$pid"
        status=$?
        eval "app$name='' window$name=''"
        [ "$status" -eq 1 ] || fail "window $name ended with status $status when its display did"
        grep -q "connection to the display was lost" "$home/program-$name.log" || fail "window $name said nothing of the lost display"
        eval "x_traffic=\$traffic$name"
        stop_x_traffic
    done
}

# pixels_at X Y: a hash of the 16 x 8 screen pixels around (X, Y).
pixels_at() {
    import -window root -crop "16x8+$(($1 - 8))+$(($2 - 4))" +repage rgb:- 2>/dev/null | md5sum
}

# click_seen X Y: a click at screen point (X, Y) that waits up to 10 s for the pixels there to change (the program
# took the click and drew it, as a button does); false when they do not.
click_seen() {
    local before
    before="$(pixels_at "$1" "$2")"
    xdotool mousemove "$1" "$2" click 1
    for _ in $(seq 100); do
        [ "$(pixels_at "$1" "$2")" != "$before" ] && return 0
        sleep 0.1
    done
    return 1
}

# hover_seen X Y: moves the pointer to screen point (X, Y) and waits up to 10 s for the pixels there to change (a
# menu item lit: the menu has taken the pointer's place, which a click on it needs); false when they do not.
hover_seen() {
    local before
    before="$(pixels_at "$1" "$2")"
    xdotool mousemove "$1" "$2"
    for _ in $(seq 100); do
        [ "$(pixels_at "$1" "$2")" != "$before" ] && return 0
        sleep 0.1
    done
    return 1
}

# start_window_manager: an Openbox on the X server, for the windows to be placed, framed and stacked as on a desktop
# (a bare X server has none); sets `window_manager`, which stop_window_manager ends.
start_window_manager() {
    openbox --sm-disable > /dev/null 2>&1 &
    window_manager=$!
    for _ in $(seq 100); do   # 10 s: a loaded two-core machine
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        sleep 0.1
    done
    echo "the window manager did not start" >&2
    return 1
}

stop_window_manager() {
    [ -n "${window_manager:-}" ] || return 0
    kill "$window_manager" 2>/dev/null || true
    wait "$window_manager" 2>/dev/null || true
    window_manager=""
}

# press_close_button: a click on the close button at the right end of the main window's title bar (Openbox's), a
# quit request however the keys are held (alt+F4 goes to the window in front: a message box closes by it instead).
press_close_button() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$window")"
    xdotool mousemove $((X + WIDTH - 10)) $((Y - 10)) click 1
}

# geometry_shell ID: "X=, Y=, WIDTH=, HEIGHT=" lines of a window where the screen shows it. xdotool's own adds the
# offset in a window manager's frame twice; xwininfo's absolute position is right with a window manager or without.
geometry_shell() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^  Width:/ { w = $NF } /^  Height:/ { h = $NF }
        END { if (w == "") exit 1; print "X=" x; print "Y=" y; print "WIDTH=" w; print "HEIGHT=" h }'
}

# The started program's visible windows (JUCE names its process on each), a window manager's frames left out.
program_windows() {
    xdotool search --onlyvisible --pid "$app" 2>/dev/null
}

# The geometry "X Y WIDTH HEIGHT" of the open popup (a menu, callout or chooser): the program's visible window
# that is not the main one.
popup_geometry() {
    local id geometry X Y WIDTH HEIGHT screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(program_windows); do
        [ "$id" = "$window" ] && continue
        geometry="$(geometry_shell "$id")" || continue   # closed meanwhile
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

# Everything of the program's visible on the screen (the window and an open menu or box) as one rectangle.
visible_area() {
    local left=100000 top=100000 right=0 bottom=0 id geometry X Y WIDTH HEIGHT
    local screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(program_windows); do
        geometry="$(geometry_shell "$id")" || continue   # closed meanwhile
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
    eval "$(geometry_shell "$window")"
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
