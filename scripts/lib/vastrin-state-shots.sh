#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Vastrin standalone in its real window,
# at 100 % and at 200 %, with a saved plug-in state in Vastrin.settings that it refuses (a processing instruction).
# The held message stands over the matrix; a knob turned in the window replaces the refused state and takes the
# message away. Writes OUT/vastrin-state-refused-100.png and -200.png; with CHECK_DIR also the window after the turn.
# Usage: vastrin-state-shots.sh VASTRIN_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/vastrin-window.sh"

vastrin="$1"
out="$2"
check="${3:-}"

fail() { echo "$*" >&2; [ -z "$check" ] || capture "$check/FAILED.png"; exit 1; }

# JUCE's MemoryBlock::toBase64Encoding (the standalone's "filterState"): the size, a dot, then six bits at a time
# from the lowest, in JUCE's own alphabet.
juce_base64() {
    python3 -c '
import sys
data = sys.stdin.buffer.read()
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = int.from_bytes(data, "little")
count = (len(data) * 8 + 5) // 6
sys.stdout.write(str(len(data)) + "." + "".join(table[(value >> (6 * i)) & 63] for i in range(count)))'
}

for preset in 0 2; do
    percent=$((preset * 50 + 100))
    home="$(mktemp -d)"
    trap 'stop_program; rm -rf "$home"' EXIT
    mkdir -p "$home/.config/VELMORA_DSP/Vastrin"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="uiScalePreset" val="%s"/>\n</PROPERTIES>\n' \
        "$preset" > "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties"

    # The plug-in's block as JUCE wraps it: "VC2!", the text's length, the text, a zero byte.
    text='<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><?later x?></PARAMETERS>'
    state="$(python3 -c 'import struct, sys; t = sys.argv[1].encode(); sys.stdout.buffer.write(b"VC2!" + struct.pack("<I", len(t)) + t + b"\0")' "$text" | juce_base64)"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
        "$state" > "$home/.config/Vastrin.settings"

    start_program Vastrin "$vastrin" "$home"
    scale=$((preset / 2 + 1))
    wait_for_saved_scale 1.5   # and the message's fade-in
    capture_window "$out/vastrin-state-refused-$percent.png"

    # MIX (at its top) turned down by a drag: a change in this window, which replaces the refused state and its
    # message.
    move_to 508 330
    xdotool mousedown 1
    sleep 0.3
    for step in $(seq 12); do
        xdotool mousemove $((ex + 508 * scale)) $((ey + (330 + step * 4) * scale))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    sleep 1.5
    capture_window "$home/replaced.png"
    [ -n "$check" ] && cp "$home/replaced.png" "$check/vastrin-state-replaced-$percent.png"

    # Where the message stood (editor 100..600 x 80..120, below the window's 1-pixel frame and its bar), the
    # matrix shows again: most of its pixels differ from the held message's.
    box="$((500 * scale))x$((40 * scale))+$((1 + 100 * scale))+$((HEIGHT - 1 - 400 * scale + 80 * scale))"
    convert "$out/vastrin-state-refused-$percent.png" -crop "$box" +repage "$home/held-box.png"
    convert "$home/replaced.png" -crop "$box" +repage "$home/replaced-box.png"
    pixels="$(compare -metric AE -fuzz 10% "$home/held-box.png" "$home/replaced-box.png" null: 2>&1 || true)"
    [ "${pixels%.*}" -gt $((500 * 40 * scale * scale / 20)) ] || fail "the message stayed after MIX was turned at $percent % ($pixels pixels differ)"

    stop_program
    rm -rf "$home"
    trap - EXIT
done
