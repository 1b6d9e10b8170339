#!/usr/bin/env bash
# Vastrin's standalone windows when their X server ends under them, as a log-out ends it. Each case runs on an X
# server of its own (started here, never :0), which the script ends; the programs must end (status 1, no crash)
# having kept their work, and the next start, on another server, says what was kept.
# - One window, a click on PHASE drawn but not yet saved (the save comes seconds later): the file holds it.
# - Two windows, both changed, the second asking before it replaces the first's saved work, with the question open
#   and after Not now: the file keeps the first's state, the second's is kept in a file of its own, and the next
#   start says where.
# Usage: VastrinDisplayEnds.sh <executable>
set -u

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/vastrin-window.sh"
own_server_home
settings="$home/.config/Vastrin.settings"

fresh_home() { rm -rf "$home/.config" "$home"/program-*.log; }
start() { start_copy "$1" Vastrin "$program"; }

# --- One window: a change drawn, not yet saved, when the display ends.
fresh_home
start_own_x_server || fail "no X server started"
start A
# shellcheck disable=SC2046  # two numbers
click_seen $(window_point A 569 148) || fail "the click on PHASE was not drawn"   # PHASE
[ -z "$(state)" ] || fail "the change was saved before the display ended (the case needs it unsaved)"
end_own_x_server_under A
# An untouched window writes no state: a state noted as the knobs' change is the click's.
[ -n "$(state)" ] && [ "$(settings_value filterStateEdits | cut -d@ -f1)" = "knobs" ] \
    || fail "the change made before the display ended was lost"
[ -z "$(kept_files)" ] || fail "a state was kept aside where nothing else was saved"
echo "ok: one window: the change made just before the display ended was saved"

# --- Two windows, the second asking when the display ends: with the question open, and after Not now.
for how in "with the question open" "after Not now"; do
    fresh_home
    start_own_x_server || fail "no X server started"
    two_windows_asking "$program" "$how"
    end_own_x_server_under A B
    window_manager=""   # gone with its server

    [ "$(state)" = "$first" ] || fail "$how: the first window's saved work was replaced"
    keptFile="$(kept_files)"
    [ "$(echo "$keptFile" | grep -c .)" -eq 1 ] || fail "$how: not one kept state: '$keptFile'"
    [ "$(kept_parameter "$keptFile" rrMode)" = "1.0" ] && [ "$(kept_parameter "$keptFile" phaseInvert)" = "0.0" ] \
        || fail "$how: the kept file does not hold the second window's state"

    # The next start, on another server, says where it was kept; the file keeps the first window's work.
    start_own_x_server || fail "no X server started"
    start C
    said="$(wait_for_window "$keptSaid" 100)" || fail "$how: the next start did not say where the state was kept"
    keys "$said" Return
    wait_for_no_window "$keptSaid" 50 || fail "the box did not close"
    quit_copy C Vastrin
    end_own_x_server
    [ "$(state)" = "$first" ] || fail "$how: the next start changed the first window's saved work"
    echo "ok: $how, the display ended: the first window's work in the file, the second's kept in $(basename "$keptFile") and said at the next start"
done
