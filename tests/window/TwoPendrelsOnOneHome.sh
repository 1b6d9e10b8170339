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
write_settings "$settings" windowX 100 windowY 100


# start NAME, quit NAME: a window on the shared home (see start_copy and quit_copy).
start() { start_copy "$1" Pendrel "$program"; }
quit() { quit_copy "$1" Pendrel; }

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

xdotool windowmove --sync "$windowA" 900 100
xdotool windowmove --sync "$windowB" 100 700
[ "$(position A)" = "900 100" ] || fail "the first window was not moved ($(position A))"
[ "$(position B)" = "100 700" ] || fail "the second window was not moved ($(position B))"

quit A
saved="$(settings_value windowX) $(settings_value windowY)"
[ "$saved" = "900 100" ] || fail "the first window's quit saved $saved"
quit B
saved="$(settings_value windowX) $(settings_value windowY)"
[ "$saved" = "100 700" ] || fail "two windows left the position $saved (the last one quit at 100 700, the other at 900 100)"

start C
next="$(position C)"
mkdir -p "$shots"
import -window root "$shots/pendrel-two-windows-next-start.png" || fail "no screenshot"
[ "$next" = "100 700" ] || fail "the next start opened at $next, not where the last window quit (100 700)"
quit C
echo "ok: two windows moved and quit; the next start opened at the last one's position ($next)"
