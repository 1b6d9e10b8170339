#!/usr/bin/env bash
# Two Pendrel windows on one home (run it under `xvfb-run -a`), both started where the settings file places them:
# one is moved sideways only, the other down only, and they quit one after the other. The window position is saved
# as one pair, so the file and the next start hold the position of the window that quit last, never x from one
# window and y from the other. A screenshot of the next start is left in <shots>/pendrel-two-windows-next-start.png.
# Usage: TwoPendrelsOnOneHome.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
home="$(mktemp -d)"
appA="" appB="" appC=""
trap 'for a in $appA $appB $appC; do kill -TERM "$a" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; cat "$home"/program-*.log 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/pendrel-window.sh"
use_null_audio "$home"
settings="$home/.config/Pendrel.settings"
mkdir -p "$home/.config"
cat > "$settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="windowX" val="100"/>
  <VALUE name="windowY" val="100"/>
</PROPERTIES>
SETTINGS

value() { grep -o "<VALUE name=\"$1\" val=\"[^\"]*\"" "$settings" 2>/dev/null | head -n 1 | sed 's/.*val="\(.*\)"/\1/'; }

# start NAME: starts a window on the shared home and waits up to 30 s for it (a window of its own, not another
# one's); sets appNAME, windowNAME and trafficNAME.
start() {
    HOME="$home" "$program" > "$home/program-$1.log" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name '^Pendrel$' 2>/dev/null); do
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
    quit_on_sigterm "Pendrel $1"
    stop_x_traffic
    [ "$status" -eq 0 ] || fail "window $1 ended with status $status"
    eval "app$1='' window$1=''"
}

# position NAME: "X Y" of that window where the screen shows it.
position() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$(eval echo "\$window$1")")"
    echo "$X $Y"
}

start A
start B
[ "$(position A)" = "100 100" ] || fail "the first window did not start at the saved position ($(position A))"
[ "$(position B)" = "100 100" ] || fail "the second window did not start at the saved position ($(position B))"

xdotool windowmove "$windowA" 900 100
xdotool windowmove "$windowB" 100 700
sleep 1
[ "$(position A)" = "900 100" ] || fail "the first window was not moved ($(position A))"
[ "$(position B)" = "100 700" ] || fail "the second window was not moved ($(position B))"

quit A
[ "$(value windowX) $(value windowY)" = "900 100" ] || fail "the first window's quit saved $(value windowX) $(value windowY)"
quit B
saved="$(value windowX) $(value windowY)"
[ "$saved" = "100 700" ] || fail "two windows left the position $saved (the last one quit at 100 700, the other at 900 100)"

start C
next="$(position C)"
mkdir -p "$shots"
import -window root "$shots/pendrel-two-windows-next-start.png" || fail "no screenshot"
[ "$next" = "100 700" ] || fail "the next start opened at $next, not where the last window quit (100 700)"
quit C
echo "ok: two windows moved and quit; the next start opened at the last one's position ($next)"
