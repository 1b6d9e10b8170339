#!/usr/bin/env bash
# Starts the built Vastrin standalone program as a user would, without a usable display: it must end on its own with
# one line that says why and status 1, never by a signal (JUCE's window would crash it), and write no settings.
# Usage: AppShellTest.sh <path to the Vastrin standalone executable>
set -u

vastrin="$1"
failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run_case NAME DISPLAY_VALUE
run_case() {
    local name="$1" display="$2"
    local home="$work/$name"
    local failuresBefore=$failures
    mkdir -p "$home"

    local displaySetting=(-u DISPLAY)
    [ -n "$display" ] && displaySetting=(DISPLAY="$display")

    # A program that hangs instead is killed, and that counts as a signal too.
    env -u WAYLAND_DISPLAY "${displaySetting[@]}" HOME="$home" timeout -s KILL 60 "$vastrin" \
        > "$home/output.txt" 2> "$home/errors.txt"
    local status=$?

    if [ "$status" -ge 128 ]; then
        fail "$name: ended by signal $((status - 128))"
    elif [ "$status" -ne 1 ]; then
        fail "$name: exit status $status instead of 1"
    fi

    [ "$(wc -l < "$home/errors.txt")" -eq 1 ] && grep -q "display" "$home/errors.txt" \
        || fail "$name: not one line about the display: $(cat "$home/errors.txt")"
    [ -s "$home/output.txt" ] && fail "$name: wrote to its output: $(cat "$home/output.txt")"
    [ -e "$home/.config/Vastrin.settings" ] && fail "$name: wrote its settings file"

    [ "$failures" -eq "$failuresBefore" ] && echo "ok: $name ($(cat "$home/errors.txt"))"
}

run_case no_display ""
# A DISPLAY that names no reachable X server ends the same way.
run_case unreachable_display ":937"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
