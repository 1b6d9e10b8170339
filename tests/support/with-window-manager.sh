#!/usr/bin/env bash
# Runs a command on the X server in DISPLAY under a window manager (Openbox), as a desktop has one: windows are
# placed, framed and stacked by it, and a closed window's frame leaves the screen on the manager's own time. Run it
# inside xvfb-run. Usage: with-window-manager.sh command [args...]
set -euo pipefail

openbox --sm-disable > /dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "the window manager did not start" >&2; exit 1; }

"$@"
