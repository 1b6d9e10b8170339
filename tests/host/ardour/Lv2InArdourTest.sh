#!/usr/bin/env bash
# Vastrin's LV2 in Debian's Ardour 7 without a window or sound card (ardour7-lua with its Dummy backend): earlier
# releases' projects and presets, the host's controls and lanes, a reopen, presets between instances, and refused
# states (Lv2InArdour.lua says which value must play). Usage: Lv2InArdourTest.sh <path of Vastrin.lv2>
set -euo pipefail

bundle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v ardour7-lua >/dev/null || { echo "FAIL: ardour7-lua is not installed (Debian package ardour)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Ardour's settings and the LV2 presets it lists live in HOME: the earlier release's preset is the only one.
mkdir -p "$work/home/.lv2" "$work/sessions"
cp -R "$here/fixtures/lv2-presets/." "$work/home/.lv2/"

# Only this bundle, the system's LV2 bundles and the presets in HOME are found (lilv reads ~/.lv2 only without
# LV2_PATH).
log="$work/ardour.log"
status=0
HOME="$work/home" LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:$work/home/.lv2" DISPLAY= \
    VASTRIN_ARDOUR_WORK="$work/sessions" VASTRIN_ARDOUR_FIXTURES="$here/fixtures" \
    timeout 300 ardour7-lua "$here/Lv2InArdour.lua" >"$log" 2>&1 || status=$?
grep -E "^(ok|FAIL):|passed|failed" "$log" || true
# Ardour drops a lane whose parameter the plug-in no longer declares, saying only this.
if grep -q "Ignored automation data" "$log"; then
    echo "FAIL: Ardour ignored automation data of the earlier release's project" >&2
    grep "Ignored automation data" "$log" | head -3 >&2
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "--- Ardour's output ---" >&2
    tail -n 40 "$log" >&2
fi
exit "$status"
