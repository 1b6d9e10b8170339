#!/usr/bin/env bash
# Two Vastrin standalone windows on one home (run it under `xvfb-run -a` and a window manager, as
# tests/support/with-window-manager.sh gives one).
# - Nobody changes either (a first use, and the first start after an upgrade from 5e8817e, whose state the
#   fixture holds): no question, both quit on SIGTERM, the file keeps what it held.
# - One changes the kit's state (PHASE), the other is only moved: the file keeps the first one's state.
# - Both change it: the one that would replace the other's saved work asks first, over its own window (a screenshot
#   is left beside the runs', <shots>/vastrin-two-windows-asked.png); Return drops nobody's work; Replace writes it.
# - Both change it and the asking window ends by SIGTERM, after Not now and with the question open: it ends at
#   once, the file keeps the other's state, this one's is kept in a file of its own, and its next start says where
#   (<shots>/vastrin-two-windows-kept.png).
# Usage: TwoWindowsOnOneHome.sh <executable> <screenshot folder>
set -u

program="$1" shots="$2"
fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/fixtures" && pwd)"
home="$(mktemp -d)"
appA="" appB=""
trap 'for a in $appA $appB; do kill -TERM "$a" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; cat "$home"/program-*.log 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
settings="$home/.config/Vastrin.settings"
# fresh_home [SETTINGS]: an empty home, or one holding that settings file.
fresh_home() {
    rm -rf "$home/.config"
    if [ -n "${1:-}" ]; then
        mkdir -p "$home/.config"
        cp "$1" "$settings"
    fi
}

# start NAME, quit NAME: a window on the shared home (see start_copy and quit_copy).
start() { start_copy "$1" Vastrin "$program"; }
quit() { quit_copy "$1" Vastrin; }

# over NAME BOX: true when the box's middle lies on that window.
over() {
    local X Y WIDTH HEIGHT middleX middleY
    eval "$(geometry_shell "$2")"
    middleX=$((X + WIDTH / 2)) middleY=$((Y + HEIGHT / 2))
    eval "$(geometry_shell "$(eval echo "\$window$1")")"
    [ "$middleX" -ge "$X" ] && [ "$middleX" -lt $((X + WIDTH)) ] && [ "$middleY" -ge "$Y" ] && [ "$middleY" -lt $((Y + HEIGHT)) ]
}

# asked_within SECONDS: true when the question shows within that time.
asked_within() {
    local end=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool search --onlyvisible --name "$question" > /dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

mkdir -p "$shots"

# --- Nobody changes either window.
for atStart in "" "$fixtures/5e8817e-Vastrin.settings"; do
    case="${atStart:+the first start after an upgrade from 5e8817e}"
    case="${case:-a first use}"
    fresh_home "$atStart"
    before="$(state)"
    start A
    start B
    # The second one's first save comes a few seconds after its first look at its state.
    asked_within 12 && fail "$case: two untouched windows asked about each other's work"
    quit A
    quit B
    [ "$(state)" = "$before" ] || fail "$case: a window nobody changed wrote its state"
    [ -z "$(kept_files)" ] || fail "$case: a state was kept aside"
    echo "ok: $case, two untouched windows: no question, and the file keeps what it held"
done

# After the upgrade, one changes and the other does not: the changed one's state is saved and nobody is asked.
start A
start B
xdotool windowmove --sync "$windowB" 1300 200
click A 409 148   # RR MODE
wait_for_state "$before" || fail "the change after the upgrade was not written"
upgraded="$(state)"
asked_within 8 && fail "the window nobody changed asked after the upgrade"
quit B
quit A
[ "$(state)" = "$upgraded" ] || fail "the window nobody changed wrote the old state over the new"
echo "ok: after the upgrade, the untouched window leaves the changed one's state"

# --- One works, the other is only moved.
fresh_home
start A
start B
xdotool windowmove --sync "$windowB" 300 200

click A 569 148   # PHASE
wait_for_state "" || fail "the first window's change was not written while it was open"
worked="$(state)"
sleep 5           # the moved window's own look at its state, every few seconds, must write nothing of it
[ "$(state)" = "$worked" ] || fail "the window only moved wrote its state over the other's while open"
quit A
[ "$(state)" = "$worked" ] || fail "the first window's quit changed its saved state"
quit B
[ "$(state)" = "$worked" ] || fail "the window only moved wrote the state it read at its start over the other's"
movedX="$(settings_value windowX)"
[ "$movedX" = "300" ] || fail "the moved window's position was not kept (windowX $movedX)"
echo "ok: the window only moved left the other's state in the file"

# --- Both change it (both open where the last quit left its window: the second moved beside the first).
start A
start B
xdotool windowmove --sync "$windowB" 1300 200
click A 569 148   # PHASE back off
wait_for_state "$worked" || fail "the first window's second change was not written"
first="$(state)"
click B 409 148   # RR MODE
box="$(wait_for_window "$question" 200)" || fail "the second window replaced or kept the other's work without asking"
# The window manager places the box in its own time; the program then puts it back over its window.
wait_until 200 over B "$box" || fail "the question is not over the window that asks ($(geometry_shell "$box" | tr '\n' ' '))"
import -window root "$shots/vastrin-two-windows-asked.png" || fail "no screenshot"
[ "$(state)" = "$first" ] || fail "the other's state was replaced while the question was open"

keys "$box" Return
wait_for_no_window "$question" 50 || fail "Return did not answer the question"
[ "$(state)" = "$first" ] || fail "Return replaced the other window's work"

click B 409 148   # RR MODE again: asked again
box="$(wait_for_window "$question" 200)" || fail "not asked again at the next change"
keys "$box" Tab Return   # from Not now to Replace
wait_for_state "$first" || fail "the answer Replace did not write the second window's state"
second="$(state)"
quit A
quit B
[ "$(state)" = "$second" ] || fail "a quit wrote over the state the second window was told to save"
echo "ok: asked over its own window before replacing the other's work; Return replaced nothing, Replace did"

# --- Both change it, and the asking window ends by SIGTERM: after Not now, then with the question open. Each time
# the first one changes PHASE after the second read the file, then the second changes RR MODE.
fresh_home
start A
start B
xdotool windowmove --sync "$windowB" 1300 200
first="" phaseA="0.0"

for how in "after Not now" "with the question open"; do
    click A 569 148   # PHASE
    phaseA="$([ "$phaseA" = "0.0" ] && echo "1.0" || echo "0.0")"
    wait_for_state "$first" || fail "$how: the first window's change was not written"
    first="$(state)"

    second_window_asks "$how"
    quit B
    [ "$(state)" = "$first" ] || fail "$how: the other window's work was replaced at SIGTERM"
    keptFile="$(kept_files | tail -n 1)"
    [ -n "$keptFile" ] || fail "$how: the window's change was lost at SIGTERM"
    [ "$(kept_parameter "$keptFile" rrMode)" = "1.0" ] && [ "$(kept_parameter "$keptFile" phaseInvert)" != "$phaseA" ] \
        || fail "$how: the kept file does not hold the ended window's state"

    # Its next start says where that state is.
    start B
    xdotool windowmove --sync "$windowB" 1300 200
    said="$(wait_for_window "$keptSaid" 100)" || fail "$how: the next start did not say where the state was kept"
    wait_until 200 over B "$said" || fail "$how: the box is not over the window that says it"
    [ "$how" = "with the question open" ] && import -window root "$shots/vastrin-two-windows-kept.png"
    keys "$said" Return
    wait_for_no_window "$keptSaid" 50 || fail "the box did not close"
    echo "ok: $how, SIGTERM ended the asking window, which kept its state in $(basename "$keptFile") and said so"
done

quit B
quit A
[ "$(state)" = "$first" ] || fail "the other window's work was not kept in the file"
[ "$(kept_files | wc -l)" -eq 2 ] || fail "not one kept file per ended window: $(kept_files)"
grep -q keptWindowState "$settings" && fail "what was said at a start is said again at the next"
echo "ok: the file keeps the first window's work, each ended window's in a file of its own, said once"
