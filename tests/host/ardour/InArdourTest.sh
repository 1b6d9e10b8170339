#!/usr/bin/env bash
# Vastrin in Debian's Ardour 7 without a window or sound card (ardour7-lua with its Dummy backend): runs one of the
# Lua tests beside this script (Lv2InArdour.lua, Vst3InArdour.lua; they say what must hold) with the built bundle.
# Usage: InArdourTest.sh <test .lua> <path of Vastrin.lv2 or Vastrin.vst3>
set -euo pipefail

script="$1"
bundle="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v ardour7-lua >/dev/null || { echo "FAIL: ardour7-lua is not installed (Debian package ardour)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Ardour's settings, its plug-in cache and the presets it lists live in HOME: the earlier release's LV2 preset is the
# only one at the start.
mkdir -p "$work/home/.lv2" "$work/home/.vst3" "$work/sessions"
cp -R "$here/fixtures/lv2-presets/." "$work/home/.lv2/"

case "$bundle" in
    *.vst3)
        # Ardour lists a VST3 from its scanner's cache only, and only while the cache is newer than the bundle.
        cp -R "$bundle" "$work/home/.vst3/"
        find "$work/home/.vst3" -exec touch -d '-1 minute' {} +
        HOME="$work/home" LD_LIBRARY_PATH=/usr/lib/ardour7 DISPLAY= \
            timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q "$work/home/.vst3/$(basename "$bundle")"
        plugins="/usr/lib/lv2:$work/home/.lv2" ;;
    *)
        plugins="$(dirname "$bundle"):/usr/lib/lv2:$work/home/.lv2" ;;
esac

# Only this bundle, the system's LV2 bundles and the presets in HOME are found (lilv reads ~/.lv2 only without
# LV2_PATH). A test that never ends (a host frozen inside a call) fails at the timeout.
log="$work/ardour.log"
status=0
HOME="$work/home" LV2_PATH="$plugins" DISPLAY= \
    VASTRIN_ARDOUR_WORK="$work/sessions" VASTRIN_ARDOUR_FIXTURES="$here/fixtures" VASTRIN_ARDOUR_SCRIPTS="$here" \
    timeout 300 ardour7-lua "$here/$script" >"$log" 2>&1 || status=$?
grep -E "^(ok|FAIL):|passed|failed" "$log" || true
[ "$status" -ne 124 ] || echo "FAIL: Ardour did not end within 300 s" >&2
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
