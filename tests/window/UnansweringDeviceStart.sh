#!/usr/bin/env bash
# Starts a built program in a window (run it under `xvfb-run -a`) on a home whose ALSA devices are a default that
# fails to open (no such card), a device whose open never returns (ALSA's `file` plugin reading a pipe no program
# opens for writing: its blocking open() waits for a writer) and a quiet one, so that the device manager looks at
# each in turn, on the message thread, as it picks one at start. JUCE 7.0.5 waited there for good: no window, and
# SIGTERM never handled. The program must end cleanly on a SIGTERM sent while the look waits, and, started again,
# show its window (Pendrel on the quiet device) and quit on SIGTERM. No sound card needed.
# Usage: UnansweringDeviceStart.sh <executable> Pendrel|Vastrin <settings file under HOME>
set -u

program="$1" name="$2" settings="$3"
home="$(mktemp -d)"
trap 'stop_program; [ -n "${KEEP_HOME:-}" ] || rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"

mkfifo "$home/unwritten.raw"
cat > "$home/.asoundrc" <<ASOUND
pcm.!default { type hw card 99 }
pcm.unwritten {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$home/unwritten.raw"
    format "raw"
    hint { show on description "Unwritten" }
}
pcm.quiet {
    type null
    hint { show on description "Quiet" }
}
ASOUND

# waits_on_the_pipe: true while a thread of the program waits in the pipe's open (for a writer).
waits_on_the_pipe() { grep -qs wait_for_partner /proc/"$app"/task/*/wchan; }

# SIGTERM while the program waits on the device: it ends, cleanly, within the few seconds the look is given.
HOME="$home" "$program" > "$home/program.log" 2>&1 &
app=$!
for _ in $(seq 300); do waits_on_the_pipe && break; kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
waits_on_the_pipe || fail "$name never looked at the device that does not answer"
quit_on_sigterm "$name"
[ "$status" -eq 0 ] || fail "$name exited with status $status after a SIGTERM at start"
app=""

# Started again: its window, on the quiet device, and SIGTERM quits it.
start_program "$name" "$program" "$home"
quit_on_sigterm "$name"
stop_x_traffic
[ "$status" -eq 0 ] || fail "$name exited with status $status after SIGTERM"
# (Vastrin's standalone holder writes a device setup only once the user chose one.)
[ "$name" = Vastrin ] || grep -q 'InputDeviceName="Quiet"' "$home/$settings" || fail "$name did not keep the quiet device in $settings"
echo "ok: $name ended on a SIGTERM while a device did not answer, then started in a window"
