#!/usr/bin/env bash
# Starts the built Pendrel in a window (run it under `xvfb-run -a`) on a home whose default ALSA device needs a sound
# server that does not run (ALSA's `jack` plugin, no JACK server): nothing opens. Pendrel must say so at its start in
# a "NO AUDIO" box naming the device, hold the footer's NO AUDIO line once the box is closed, and say it again when
# LEARN is clicked (a learn would wait for good). Each step's screenshot is kept (<shots>/pendrel-unopened-device-*.png).
# Exits 77 (skipped) where ALSA's jack plugin (Debian's libasound2-plugins) is missing.
# Usage: UnopenedDeviceStart.sh <Pendrel executable> <screenshot folder>
set -u

program="$1" shots="$2"
home="$(mktemp -d)"
trap 'stop_program; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; cat "$home/program.log" 2>/dev/null; capture "$shots/pendrel-unopened-device-FAILED.png" 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/pendrel-window.sh"
mkdir -p "$shots"
shot() { echo "$shots/pendrel-unopened-device-$1.png"; }

ls /usr/lib/*/alsa-lib/libasound_module_pcm_jack.so > /dev/null 2>&1 || { echo "no ALSA jack plugin"; exit 77; }

cat > "$home/.asoundrc" <<'ASOUND'
pcm.!default {
    type jack
    capture_ports { 0 "system:capture_1" 1 "system:capture_2" }
    playback_ports { 0 "system:playback_1" 1 "system:playback_2" }
    hint { show on description "Studio server" }
}
ASOUND
# A server name nobody runs, and no server started on the program's behalf.
export JACK_DEFAULT_SERVER="pendrel-no-server-$$" JACK_NO_START_SERVER=1

launch_program Pendrel "$program" "$home"
box="$(wait_for_window '^NO AUDIO$' 150)" || fail "no NO AUDIO box at the start"
sleep 1
capture "$(shot start)"

# Its OK button closes it; the footer's line holds what it said.
eval "$(geometry_shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1
wait_for_no_window '^NO AUDIO$' 100 || fail "the NO AUDIO box did not close"
sleep 1
capture_window "$(shot line)"

# LEARN, in the header's display: said again, instead of a learn that waits for good.
click_at 359 50
wait_for_window '^NO AUDIO$' 100 > /dev/null || fail "LEARN said nothing"
sleep 1
capture "$(shot learn)"
echo "ok: a device whose server does not run is said at the start and at LEARN"
