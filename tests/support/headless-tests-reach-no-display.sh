#!/usr/bin/env bash
# Proves that the tests without a display reach no X server, even where the one running ctest has one (a desktop's
# DISPLAY). Run it inside xvfb-run-spread.sh with "-audit 4" among the server's arguments and the server's output
# in AUDIT_LOG: that server stands for the user's desktop, and its log names every client that connects.
# Every ctest entry of TESTS_DIR must give its process the DISPLAY that cannot exist (NO_DISPLAY; real-window
# entries then start a server of their own), and the named cases (ones that make components and windows), run as
# ctest runs them with this DISPLAY around them, must pass without one connection.
# Usage: headless-tests-reach-no-display.sh AUDIT_LOG TESTS_DIR NO_DISPLAY CASE...
set -euo pipefail

log="$1" tests_dir="$2" no_display="$3"
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

connections() { grep -c ' connected from ' "$log" || true; }

# wait_for_connections COUNT: waits up to 10 s until the log names COUNT connections; false when it does not.
wait_for_connections() {
    for _ in $(seq 100); do
        [ "$(connections)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The log sees a client: one connection of xdotool's.
before="$(connections)"
xdotool getdisplaygeometry > /dev/null
wait_for_connections $((before + 1)) || { echo "FAIL: the server's log names no client (is -audit 4 among its arguments?)"; exit 1; }

# ctest's own view of every entry, taken from a copy of the test list: ctest writes its log beside the list it reads,
# and the run around this one writes there.
cp "$tests_dir/CTestTestfile.cmake" "$work/"
tests_json="$work/tests.json"
ctest --test-dir "$work" --show-only=json-v1 > "$tests_json"
expected="DISPLAY=set:$no_display"
without="$(jq -r --arg expected "$expected" '.tests[]
    | select(([.properties[]? | select(.name == "ENVIRONMENT_MODIFICATION") | .value[]] | index($expected)) == null)
    | .name' "$tests_json")"
[ -z "$without" ] || fail "entries that do not set $expected: $(echo "$without" | head -n 20 | tr '\n' ' ')"
echo "entries listed: $(jq '.tests | length' "$tests_json")"

# Each case as ctest starts it: its command in its folder, with its environment over this one.
for case in "$@"; do
    entry="$(jq -c --arg name "$case" '[.tests[] | select(.name == $name)][0]' "$tests_json")"
    [ "$entry" != null ] || { fail "$case: no such entry"; continue; }
    mapfile -t command < <(jq -r '.command[]' <<< "$entry")
    folder="$(jq -r '[.properties[]? | select(.name == "WORKING_DIRECTORY") | .value][0] // "."' <<< "$entry")"
    settings=()
    while IFS= read -r setting; do
        [ -n "$setting" ] && settings+=("$setting")
    done < <(jq -r '.properties[]? | select(.name == "ENVIRONMENT") | .value[]' <<< "$entry")
    while IFS= read -r change; do
        [ -n "$change" ] || continue
        case "$change" in
            *=set:*) settings+=("${change%%=set:*}=${change#*=set:}") ;;
            *) fail "$case: a change of its environment this check does not apply: $change" ;;
        esac
    done < <(jq -r '.properties[]? | select(.name == "ENVIRONMENT_MODIFICATION") | .value[]' <<< "$entry")

    before="$(connections)"
    if ! (cd "$folder" && env "${settings[@]}" "${command[@]}") > "$work/case.log" 2>&1; then
        fail "$case failed"
        cat "$work/case.log"
    fi
    # A connection the log has not written yet would be missed: the server answers xdotool after it.
    xdotool getdisplaygeometry > /dev/null
    wait_for_connections $((before + 1)) || fail "the server's log stopped naming clients"
    made=$(( $(connections) - before - 1 ))
    [ "$made" -eq 0 ] || fail "$case connected to the X server in DISPLAY ($made connection(s))"
    [ "$made" -eq 0 ] && echo "ok: $case reached no X server"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
