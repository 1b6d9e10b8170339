#!/usr/bin/env bash
# Measures Pendrel's capture on a paced ALSA device (bench/paced/PacedCaptureRun.cpp) whose reader is on a loaded
# core: JUCE's ALSA thread (Pendrel's audio thread) shares one core with two busy loops, while the JACK server and
# its clients run on the others, on time, so the reader is often late and the device overruns. Prints what was fed,
# kept, dropped for lost input and what the device reported; fails when a kept take holds a hole.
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

# With a /dev/shm of its own, as the tests' servers have (tests/support/with-own-shm.sh); the bench keeps its id.
"$(dirname "$0")/../tests/support/with-own-shm.sh" "$bench" "$seconds" "$block" "$block" > >(grep -vE '^(Jack|jack server|Cannot connect|JackShm)') 2>&1 &
run=$!

# The audio thread, once the device runs, to the loaded core.
for _ in $(seq 100); do
    thread="$(grep -lx 'JUCE ALSA' /proc/"$run"/task/*/comm 2>/dev/null | head -n 1 | cut -d/ -f5 || true)"
    [ -n "$thread" ] && break
    sleep 0.1
done
[ -n "$thread" ] && taskset -p -c "$core" "$thread" > /dev/null || echo "the audio thread was not found: not moved" >&2
wait "$run"
