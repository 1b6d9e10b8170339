#!/usr/bin/env bash
# Runs a command on the X server in DISPLAY under a window manager (Openbox), as a desktop has one: windows are
# placed, framed and stacked by it, and a closed window's frame leaves the screen on the manager's own time. Run it
# inside xvfb-run. Usage: with-window-manager.sh command [args...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"

start_window_manager
trap stop_window_manager EXIT

"$@"
