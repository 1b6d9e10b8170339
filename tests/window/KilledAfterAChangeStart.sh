#!/usr/bin/env bash
# Vastrin's standalone program in a window (run it under `xvfb-run -a`): a click on PHASE, then, once the settings
# file holds the change (the program writes it a few seconds after a change while its window is open), SIGKILL, so
# no quit saves anything. The next start must show the change: its state, saved again at its clean quit, is the one
# the killed program wrote, not the one before the click. Screenshots of the second start are left beside the
# runs' (<shots>/vastrin-after-kill.png).
# Usage: KilledAfterAChangeStart.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
home="$(mktemp -d)"
trap 'stop_program; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
settings="$home/.config/Vastrin.settings"

start_program Vastrin "$program" "$home"
# (A first start nobody changed writes no state: the defaults it made are no one's work.)

# PHASE, in the window's top row of switches (the window at 100 %: 702 x 458 with JUCE's title bar).
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 569)) $((Y + 148)) click 1
wait_for_state "" || fail "the click on PHASE was not written while the window was open"
changed="$(state)"

kill -KILL "$app"
wait "$app" 2>/dev/null
stop_x_traffic
app=""

start_program Vastrin "$program" "$home"
mkdir -p "$shots"
capture_window "$shots/vastrin-after-kill.png" || fail "no screenshot"
quit_on_sigterm Vastrin
stop_x_traffic
app=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"

[ "$(state)" = "$changed" ] || fail "the next start did not restore the state the killed program wrote"
echo "ok: the change written before SIGKILL came back at the next start ($shots/vastrin-after-kill.png)"
