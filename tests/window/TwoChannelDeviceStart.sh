#!/usr/bin/env bash
# Starts a built program in a window (run it under `xvfb-run -a`) on an ALSA device whose capture side opens two
# channels at least, as an ordinary onboard card does: ALSA's `multi` over two one-channel `null` slaves, set up
# in the test HOME's .asoundrc (no sound card needed). The program's input is unmuted (Pendrel's editor does that
# itself; Vastrin's settings say so), and the null device runs its callback as fast as it can. The program must
# still run after some seconds, quit cleanly on SIGTERM and have kept both inputs open.
# Usage: TwoChannelDeviceStart.sh <executable> <window name> <settings file under HOME> <screenshot.png>
set -u

program="$1" name="$2" settings="$3" shot="$4"
home="$(mktemp -d)"
trap '[ -n "${KEEP_HOME:-}" ] || rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

cat > "$home/.asoundrc" <<'ASOUND'
pcm.!default {
    type multi
    slaves.a.pcm "null"
    slaves.a.channels 1
    slaves.b.pcm "null"
    slaves.b.channels 1
    bindings.0.slave a
    bindings.0.channel 0
    bindings.1.slave b
    bindings.1.channel 0
    hint { show on description "Two-channel card" }
}
ASOUND

# The input unmuted from the start (JUCE's standalone window mutes it until the user says otherwise).
mkdir -p "$(dirname "$home/$settings")"
cat > "$home/$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
start_program "$name" "$program" "$home"

# The fault struck within two seconds of every start.
sleep 4
kill -0 "$app" 2>/dev/null || { wait "$app"; fail "$name stopped on its own (status $?) on the two-channel device"; }
capture_window "$shot" || fail "no screenshot"

quit_on_sigterm "$name"
stop_x_traffic
[ "$status" -eq 0 ] || fail "$name exited with status $status after SIGTERM"

# The device ran with its two inputs open (a program that never chose inputs keeps the device's defaults, all of
# them, and saves no setup) and the input unmuted.
if grep -q 'audioDeviceInChans' "$home/$settings"; then
    grep -Eq 'audioDeviceInChans=("|&quot;)11("|&quot;)' "$home/$settings" \
        || fail "$name's saved setup does not have both inputs open: $(grep -A2 audioSetup "$home/$settings")"
fi
grep -q 'name="shouldMuteInput" val="0"' "$home/$settings" || fail "$name's input was muted"
echo "ok: $name ran on a two-channel capture device with its input unmuted ($shot) and quit on SIGTERM"
