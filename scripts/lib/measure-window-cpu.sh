#!/usr/bin/env bash
# Runs inside an X server (scripts/measure-idle-cpu starts Xvfb): starts a built standalone program in its real
# window with HOME in a temporary folder whose ALSA default device reads its input from a pipe fed at a sound card's
# pace (silence, or a drum track) and discards its output, sets the UI scale, leaves the window alone and measures
# the CPU time the program takes. Prints one line: NAME SCALE CONDITION, then the process's CPU, its message
# thread's and the X server's, each in % of one core over the measured seconds.
# Usage: measure-window-cpu.sh EXECUTABLE Vastrin|Pendrel 100|200 rest|drums SECONDS CORE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

executable="$1" name="$2" scale="$3" condition="$4" seconds="$5" core="$6"
rate=48000
channels=2
home="$(mktemp -d)"
feeder=""
trap 'stop_program; [ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$home"' EXIT

# Vastrin reads its scale from its settings file, and JUCE's standalone window whether its input is muted (as it is
# on a first start) from its own; Pendrel unmutes its input itself and its scale is chosen from its menu below.
if [ "$name" = Vastrin ]; then
    mkdir -p "$home/.config/VELMORA_DSP/Vastrin"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="uiScalePreset" val="%s"/>\n</PROPERTIES>\n' \
        "$([ "$scale" = 200 ] && echo 2 || echo 0)" > "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
        > "$home/.config/Vastrin.settings"
fi

feed=silence
[ "$condition" = drums ] && feed=drums
use_paced_input "$home" "$rate" "$channels" "$feed"

start_program "$name" "$executable" "$home"
taskset -a -cp "$core" "$app" > /dev/null

if [ "$name" = Pendrel ] && [ "$scale" = 200 ]; then
    source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"
    open_scale_menu
    xdotool key Down Down Down Return
    sleep 1
fi

# Nothing talks to the program while it is measured.
stop_x_traffic
xdotool mousemove 0 0
sleep 5

# utime + stime in clock ticks, of the process, of its message thread (the first thread) and of the X server.
ticks_of() { awk '{ print $14 + $15 }' "$1"; }
server="$(ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1 }' | head -n 1)"
read_all() { echo "$(ticks_of "/proc/$app/stat") $(ticks_of "/proc/$app/task/$app/stat") $( [ -n "$server" ] && ticks_of "/proc/$server/stat" || echo 0)"; }

read -r p0 m0 x0 <<< "$(read_all)"
sleep "$seconds"
read -r p1 m1 x1 <<< "$(read_all)"

hz="$(getconf CLK_TCK)"
percent() { awk -v d="$(( $2 - $1 ))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / hz / s }'; }
echo "$name $scale% $condition process $(percent "$p0" "$p1")% message-thread $(percent "$m0" "$m1")% xvfb $(percent "$x0" "$x1")%"
