#!/usr/bin/env bash
# xvfb-run -a for tests that run side by side: each starts its search for a free display at a number of its own,
# spread over a wide range. `-a` alone starts every search at 99, so a test takes the number of a server that is
# still shutting down, whose last act removes the socket file of the new server: the second program started on
# that display finds no X server.
# Usage: xvfb-run-spread.sh [xvfb-run options...] command [args...]
set -euo pipefail
exec xvfb-run -a -n "$((200 + RANDOM % 30000))" "$@"
