#!/usr/bin/env bash
# Runs the built Pendrel program without a usable display and without a sound card: it must start, keep running
# without a window, and quit cleanly (exit status 0, settings saved) on SIGTERM, SIGINT and SIGHUP. Saved plug-in state
# in the settings file must be dropped at start, the rest kept; a note of settings kept aside at an earlier end stays
# for a start with a window to say. Under a file-size limit (`ulimit -f`) smaller than
# the settings, its saves fail and it still quits cleanly: the file as it was, no temporary file left.
# Usage: AppShellTest.sh <path to the Pendrel executable>
set -u

pendrel="$1"
failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run_case NAME SIGNAL DISPLAY_VALUE [FILE_SIZE_LIMIT_IN_KB]
run_case() {
    local name="$1" signal="$2" display="$3" limit="${4:-unlimited}"
    local home="$work/$name"
    local failuresBefore=$failures
    local settings="$home/.config/Pendrel.settings"
    mkdir -p "$home/.config"
    cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="filterState" val="SGVsbG8gc3RhdGU="/>
  <VALUE name="windowX" val="120"/>
  <VALUE name="windowY" val="80"/>
</PROPERTIES>
XML

    # A note of settings kept aside at an earlier end: a run without a window says nothing, so it takes nothing.
    local kept="$home/.config/Pendrel kept 2026-12-01 10-00-00.settings"
    local note="$home/.config/.Pendrel.settings.note-1-2-3"
    echo '<PROPERTIES><VALUE name="windowX" val="5"/></PROPERTIES>' > "$kept"
    printf '<PROPERTIES><VALUE name="keptSettings:%s" val="%s"/></PROPERTIES>\n' "$(basename "$kept")" "$kept" > "$note"

    local before
    before="$(cat "$settings")"
    local displaySetting=(-u DISPLAY)
    [ -n "$display" ] && displaySetting=(DISPLAY="$display")
    # The limit binds the program alone (its output goes through a pipe, which has none).
    ( ulimit -f "$limit" && exec env -u WAYLAND_DISPLAY "${displaySetting[@]}" HOME="$home" "$pendrel" ) \
        > >(cat > "$home/output.txt") 2>&1 &
    local pid=$!

    # Start-up takes well under a second; the margin only keeps a loaded machine from signalling too early.
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        fail "$name: Pendrel stopped on its own (status $?)"
        cat "$home/output.txt"
        return
    fi

    kill "-$signal" "$pid"

    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done

    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        fail "$name: Pendrel did not quit after SIG$signal"
        return
    fi

    wait "$pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "$name: exit status $status after SIG$signal"
    [ -f "$note" ] || fail "$name: a run without a window took the note of kept settings"

    if [ "$limit" != unlimited ]; then
        [ "$(cat "$settings")" = "$before" ] || fail "$name: the settings file changed under the limit"
        local left
        left="$(find "$home/.config" -name '*.tmp')"
        [ -z "$left" ] || fail "$name: a cut temporary file was left: $left"
        [ "$failures" -eq "$failuresBefore" ] && echo "ok: $name"
        return
    fi

    grep -q 'name="audioSetup"' "$settings" || fail "$name: the device setup was not saved"
    grep -q 'name="shouldMuteInput"' "$settings" || fail "$name: the input-mute flag was not saved"
    grep -q 'name="filterState"' "$settings" && fail "$name: the saved plug-in state is still in the settings"
    grep -q 'name="windowX" val="120"' "$settings" || fail "$name: the window position was lost"

    [ "$failures" -eq "$failuresBefore" ] && echo "ok: $name"
}

run_case sigterm_no_display TERM ""
run_case sigint_no_display INT ""
# A closed terminal or ended session quits the same way.
run_case sighup_no_display HUP ""
# A DISPLAY that names no reachable X server must also start headless instead of crashing.
run_case sigterm_unreachable_display TERM ":937"
# A file-size limit of nothing refuses every save and never ends the program (SIGXFSZ).
run_case sigterm_file_size_limit TERM "" 0

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
