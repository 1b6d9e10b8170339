#!/usr/bin/env bash
# Driving Vastrin's standalone window inside an X server (the shared helpers of window.sh, plus the editor's
# coordinates). Sourced by the scripts that use the running program; sets `app`, `home`, `window`, `scale`, `ex`
# and `ey` (the editor's top left on the screen).

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

# Moves to editor point (x, y) in logical pixels, coming in from the left as a hand does.
move_to() {
    xdotool mousemove $((ex + ($1 - 4) * scale)) $((ey + $2 * scale))
    xdotool mousemove $((ex + $1 * scale)) $((ey + $2 * scale))
    sleep 0.3
}
click_at() { move_to "$1" "$2"; xdotool click 1; sleep 1; }

# start_vastrin_with_a_kick EXECUTABLE HOME_DIR PRESET: starts Vastrin with that home, whose settings hold the
# UI-scale preset (0 and 2: 100 % and 200 %) and a favourite folder Samples/Kicks with one kick, and waits until
# the window has taken the saved scale. The editor fills the window's bottom right, inside a 1-pixel frame.
start_vastrin_with_a_kick() {
    local X Y WIDTH HEIGHT
    scale=$(($3 / 2 + 1))
    mkdir -p "$2/.config/VELMORA_DSP/Vastrin" "$2/Samples/Kicks"
    sox -n -r 48000 -b 16 "$2/Samples/Kicks/Kick Hard.wav" synth 0.3 sine 60 fade 0 0.3 0.25 vol 0.8
    cat > "$2/.config/VELMORA_DSP/Vastrin/ui_settings.properties" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="uiScalePreset" val="$3"/>
  <VALUE name="sampleBrowserFavoriteFolders" val="$2/Samples/Kicks"/>
</PROPERTIES>
XML

    start_program Vastrin "$1" "$2"
    wait_for_saved_scale 1
}

# wait_for_saved_scale SECONDS: the window opens at 100 % and takes the saved scale (`scale`) from its editor; waits
# for that (a failure through the caller's `fail`), then SECONDS more to settle, and sets `ex` and `ey` (and the
# window's X, Y, WIDTH and HEIGHT, in the caller's scope).
wait_for_saved_scale() {
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -eq $((700 * scale + 2)) ] && break
        sleep 0.1
    done
    [ "$WIDTH" -eq $((700 * scale + 2)) ] || fail "the window is ${WIDTH} wide at $((scale * 100)) %"
    sleep "$1"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ex=$((X + 1))
    ey=$((Y + HEIGHT - 1 - 400 * scale))
}

# The plug-in's state as Vastrin's settings file (`settings`) holds it (base64, one attribute), empty when there is
# none yet.
state() { grep -o '<VALUE name="filterState" val="[^"]*"' "$settings" 2>/dev/null | head -n 1; }

# wait_for_state OTHER_THAN: waits up to 60 s (a bound for a loaded machine, not a speed requirement) for a state
# other than OTHER_THAN in the settings file.
wait_for_state() {
    for _ in $(seq 600); do
        local now
        now="$(state)"
        [ -n "$now" ] && [ "$now" != "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Two windows on one home (start_copy in window.sh): the question one asks before it replaces the other's saved
# work, and the box a start shows where an ended window's work was kept.
question='^Settings saved by another Vastrin window$'
keptSaid="^Another Vastrin window's work kept$"

# The window states kept beside the settings (in `home`), oldest first.
kept_files() { find "$home/.config" -maxdepth 1 -name 'Vastrin window state kept *.state' | sort; }

# A plug-in state's parameter as a kept state file holds it (JUCE's binary block around the state's XML).
kept_parameter() { grep -a -o "id=\"$2\" value=\"[^\"]*\"" "$1" | sed 's/.*value="\(.*\)"/\1/'; }

# window_point NAME X Y: "X Y" of window point (X, Y) of that copy's window on the screen (at 100 %: 702 x 458 with
# JUCE's title bar; RR MODE at 409 148, PHASE at 569 148).
window_point() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$(eval echo "\$window$1")")"
    echo "$((X + $2)) $((Y + $3))"
}

# click NAME X Y: a click at window point (X, Y) of that window.
click() {
    # shellcheck disable=SC2046  # two numbers
    xdotool mousemove $(window_point "$@") click 1
}

# second_window_asks HOW: a click on RR MODE in window B, which asks before it replaces the other window's saved
# work; HOW "after Not now" answers with Escape, any other leaves the question open. Fails through the caller's `fail`.
second_window_asks() {
    local box
    click B 409 148   # RR MODE
    box="$(wait_for_window "$question" 200)" || fail "$1: the second window did not ask"
    if [ "$1" = "after Not now" ]; then
        keys "$box" Escape
        wait_for_no_window "$question" 50 || fail "$1: Escape did not answer"
    fi
}

# two_windows_asking EXECUTABLE HOW: on the X server in DISPLAY, an Openbox and two windows A and B on `home`; A's
# click on PHASE written (its state in `first`), then B asks before it replaces it (second_window_asks HOW).
two_windows_asking() {
    start_window_manager || fail "no window manager"
    start_copy A Vastrin "$1"
    start_copy B Vastrin "$1"
    xdotool windowmove --sync "$windowB" 1500 100
    click A 569 148   # PHASE
    wait_for_state "" || fail "$2: the first window's change was not written"
    first="$(state)"
    second_window_asks "$2"
}

# keys WINDOW KEY...: keys to that window (the question, a box), which takes the focus first.
keys() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
    sleep 0.3
    shift
    xdotool key "$@"
}
