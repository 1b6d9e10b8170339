#!/usr/bin/env bash
# Starts a built program in a window (run it under `xvfb-run -a`) with each crafted settings file of
# tests/support/CraftedXml.h in place of its own, as a user's damaged or hostile file: text then an element in a
# value, an instruction then text in a value, 262,000 keys, and a FIFO. Each once froze, crashed or stalled the
# program at every start. The window must show, SIGTERM must quit it cleanly, the crafted file must be kept beside
# itself as <name>.bak and a new settings file written.
# Usage: CraftedSettingsStart.sh <executable> <window name> <settings file under HOME>
set -u

program="$1" name="$2" settings="$3"
work="$(mktemp -d)"
trap 'stop_program; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $name, $case: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; failures=$((failures + 1)); }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"

# make_crafted CASE FILE
make_crafted() {
    case "$1" in
        mixed) printf '%s' '<PROPERTIES><VALUE name="x"><a>t<b><c/></b></a></VALUE></PROPERTIES>' > "$2" ;;
        instruction) printf '%s' '<PROPERTIES><VALUE name="x"><?x?>y</VALUE></PROPERTIES>' > "$2" ;;
        keys) awk 'BEGIN { printf "<PROPERTIES>"; for (i = 0; i < 262000; i++) printf "<VALUE name=\"k%d\" val=\"1\"/>", i; printf "</PROPERTIES>" }' > "$2" ;;
        fifo) mkfifo "$2" ;;
    esac
}

for case in mixed instruction keys fifo; do
    home="$work/$case"
    file="$home/$settings"
    mkdir -p "$(dirname "$file")"
    make_crafted "$case" "$file"
    [ "$case" = fifo ] || cp "$file" "$work/$case.crafted"

    # Ends this script when no window shows.
    start_program "$name" "$program" "$home"
    kill -0 "$app" 2>/dev/null || { fail "stopped on its own"; continue; }
    quit_on_sigterm "$name"
    stop_x_traffic
    [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"

    if [ "$case" = fifo ]; then
        [ -p "$file.bak" ] || fail "the FIFO was not kept as $settings.bak"
    else
        cmp -s "$file.bak" "$work/$case.crafted" || fail "the crafted file was not kept as $settings.bak"
    fi
    [ -f "$file" ] && [ ! -L "$file" ] || fail "no new settings file"
    grep -q 'name="shouldMuteInput"' "$file" 2>/dev/null || fail "the new settings file lacks the defaults"
    [ "$failures" -eq 0 ] && echo "ok: $name started with $case settings"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
