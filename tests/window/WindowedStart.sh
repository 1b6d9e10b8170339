#!/usr/bin/env bash
# Starts a built program in a window on a virtual X server (run it under `xvfb-run -a`), takes a screenshot of its
# window once it shows, sends SIGTERM and checks that it quits cleanly (exit status 0, its settings file written).
# Usage: WindowedStart.sh <executable> <window name> <settings file under HOME> <screenshot.png>
set -u

program="$1" name="$2" settings="$3" shot="$4"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
start_program "$name" "$program" "$home"
kill -0 "$app" 2>/dev/null || fail "$name stopped on its own"
capture_window "$shot" || fail "no screenshot"
[ -s "$shot" ] || fail "the screenshot is empty"

quit_on_sigterm "$name"
[ "$status" -eq 0 ] || fail "$name exited with status $status after SIGTERM"
[ -f "$home/$settings" ] || fail "$name did not write $settings"
echo "ok: $name started in a window ($shot) and quit on SIGTERM"
