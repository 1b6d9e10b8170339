#!/usr/bin/env bash
# xvfb-run -a for tests that run side by side. Each X server starts at a display number of its own, spread over a
# wide range (`-a` alone starts every search at 99), and never resets: a bare Xvfb resets whenever its last client
# leaves (a program quitting, each xdotool call) and refuses the connections made meanwhile, which failed a
# program's start or a screenshot now and then. `--resets` first keeps the reset, for a test of that very case.
# Usage: xvfb-run-spread.sh [--resets] [xvfb-run options...] command [args...]
set -euo pipefail

noreset=" -noreset"
if [ "${1:-}" = "--resets" ]; then
    noreset=""
    shift
fi

# The server's arguments are xvfb-run's -s; without one, its default screen.
args=()
server_args_given=""
while [ $# -gt 0 ]; do
    case "$1" in
        -s|--server-args) args+=("$1" "$2$noreset"); server_args_given=yes; shift 2 ;;
        -e|-f|-n|-p|-w) args+=("$1" "$2"); shift 2 ;;
        -*) args+=("$1"); shift ;;
        *) break ;;
    esac
done
[ -n "$server_args_given" ] || args+=(-s "-screen 0 1280x1024x24$noreset")

exec xvfb-run -a -n "$((200 + RANDOM % 30000))" "${args[@]}" "$@"
