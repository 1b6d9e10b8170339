#!/usr/bin/env bash
# Two Vastrin standalone windows on one home (run it under `xvfb-run -a`). First: one window changes the kit's
# state (PHASE) and saves it; the other, only moved aside, quits after it: the settings file keeps the first one's
# state. Then: both change it (PHASE in one, RR MODE in the other); the one that would replace the other's saved
# work asks first (a screenshot of the question is left beside the runs', <shots>/vastrin-two-windows-asked.png),
# keeps the other's state in the file while it asks, and writes its own only when told to replace it.
# Usage: TwoWindowsOnOneHome.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
home="$(mktemp -d)"
appA="" appB=""
trap 'for a in $appA $appB; do kill -TERM "$a" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; cat "$home"/program-*.log 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
settings="$home/.config/Vastrin.settings"

value() { grep -o "<VALUE name=\"$1\" val=\"[^\"]*\"" "$settings" 2>/dev/null | head -n 1 | sed 's/.*val="\(.*\)"/\1/'; }

# start NAME: starts a window on the shared home and waits up to 30 s for it (a window of its own, not the other
# one's); sets appNAME, windowNAME and trafficNAME.
start() {
    HOME="$home" "$program" > "$home/program-$1.log" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name '^Vastrin$' 2>/dev/null); do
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

# quit NAME: SIGTERM, as a desktop's log-out quits it; fails unless it ends cleanly within 20 s.
quit() {
    eval "app=\$app$1 x_traffic=\$traffic$1"
    quit_on_sigterm "Vastrin $1"
    stop_x_traffic
    [ "$status" -eq 0 ] || fail "window $1 ended with status $status"
    eval "app$1='' window$1=''"
}

# click NAME X Y: a click at window point (X, Y) of that window (at 100 %: 702 x 458 with JUCE's title bar).
click() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$(eval echo "\$window$1")")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

# --- One works, the other is only moved.
start A
wait_for_state "" || fail "no state written while the first window was open"
initial="$(state)"
start B
xdotool windowmove "$windowB" 300 200
sleep 1

click A 569 148   # PHASE
wait_for_state "$initial" || fail "the first window's change was not written while it was open"
worked="$(state)"
sleep 5           # the moved window's own look at its state, every few seconds, must write nothing of it
[ "$(state)" = "$worked" ] || fail "the window only moved wrote its state over the other's while open"
quit A
[ "$(state)" = "$worked" ] || fail "the first window's quit changed its saved state"
quit B
[ "$(state)" = "$worked" ] || fail "the window only moved wrote the state it read at its start over the other's"
[ "$(value windowX)" = "300" ] || fail "the moved window's position was not kept (windowX $(value windowX))"
echo "ok: the window only moved left the other's state in the file"

# --- Both change it (both open where the last quit left its window: the second moved beside the first).
start A
start B
xdotool windowmove "$windowB" 1300 200
sleep 1
click A 569 148   # PHASE back off
wait_for_state "$worked" || fail "the first window's second change was not written"
first="$(state)"
click B 409 148   # RR MODE
box="$(wait_for_window '^Settings saved by another Vastrin window$' 200)" \
    || fail "the second window replaced or kept the other's work without asking"
sleep 1
mkdir -p "$shots"
import -window root "$shots/vastrin-two-windows-asked.png" || fail "no screenshot"
[ "$(state)" = "$first" ] || fail "the other's state was replaced while the question was open"

xdotool windowfocus "$box" 2>/dev/null
sleep 0.3
xdotool key Return
wait_for_state "$first" || fail "the answer Replace did not write the second window's state"
second="$(state)"
quit A
quit B
[ "$(state)" = "$second" ] || fail "a quit wrote over the state the second window was told to save"
echo "ok: asked before replacing the other's work, and replaced it when told to"
