#!/usr/bin/env bash
# A command on an X server of its own (Xvfb), for tests that run side by side: in place of `xvfb-run -a`, whose every
# search for a free display starts at 99 and whose wait for the server's ready signal waits for good when the signal
# comes before the wait (a loaded machine). The server starts at a display number of its own, spread over a wide
# range, and never resets: a bare Xvfb resets whenever its last client leaves (a program quitting, each xdotool call)
# and refuses the connections made meanwhile, which failed a program's start or a screenshot now and then. `--resets`
# first keeps the reset, for a test of that very case. The server ends with the command; the command's status is the
# script's.
# Usage: xvfb-run-spread.sh [--resets] [-s SERVER_ARGS] [-e SERVER_LOG] command [args...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"

resets="" server_args="-screen 0 1280x1024x24" log=/dev/null
while [ $# -gt 0 ]; do
    case "$1" in
        --resets) resets=resets; shift ;;
        -s|--server-args) server_args="$2"; shift 2 ;;
        -e|--error-file) log="$2"; shift 2 ;;
        -*) echo "xvfb-run-spread.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done

start_own_x_server "$server_args" "$resets" "$log" || { echo "xvfb-run-spread.sh: no X server started" >&2; exit 1; }
trap end_own_x_server EXIT
"$@"
