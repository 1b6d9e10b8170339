#!/usr/bin/env bash
# Measures Pendrel's capture on a paced ALSA device (bench/paced/PacedCaptureRun.cpp) on a loaded core: the bench,
# its JACK server and two busy loops share one core, so the device's reader is often late. Prints what was fed, kept,
# dropped for lost input and what the device reported; fails when a kept take holds a hole.
# Usage: scripts/measure-paced-capture.sh [build dir (build)] [seconds (180)] [block (64)] [core (0)]
set -euo pipefail

build="${1:-build}" seconds="${2:-180}" block="${3:-64}" core="${4:-0}"
bench="$build/bench/pendrel_paced_capture"
[ -x "$bench" ] || { echo "build $bench first (its target: pendrel_paced_capture)" >&2; exit 1; }

busy=()
trap 'for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
for _ in 1 2; do
    taskset -c "$core" bash -c 'while :; do :; done' &
    busy+=("$!")
done

taskset -c "$core" "$bench" "$seconds" "$block" "$block" 2>&1 | grep -vE '^(Jack|jack server|Cannot connect|JackShm)'
