#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Vastrin standalone in its real window,
# at 100 % and at 200 %, with a saved plug-in state in Vastrin.settings that it refuses (a processing instruction).
# The held message stands over the matrix; a knob turned in the window is saved, the refused bytes carried beside
# the window's own state, and the message, still true, stays. Writes OUT/vastrin-state-refused-100.png and -200.png;
# with CHECK_DIR also the window after the turn.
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

    # MIX (at its top) turned down by a drag: a change in this window, saved with the refused bytes beside it.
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
    capture_window "$home/turned.png"
    [ -n "$check" ] && cp "$home/turned.png" "$check/vastrin-state-turned-$percent.png"

    # Where the message stands (editor 100..600 x 80..120, below the window's 1-pixel frame and its bar), it still
    # does: few of its pixels differ.
    box="$((500 * scale))x$((40 * scale))+$((1 + 100 * scale))+$((HEIGHT - 1 - 400 * scale + 80 * scale))"
    convert "$out/vastrin-state-refused-$percent.png" -crop "$box" +repage "$home/held-box.png"
    convert "$home/turned.png" -crop "$box" +repage "$home/turned-box.png"
    pixels="$(compare -metric AE -fuzz 10% "$home/held-box.png" "$home/turned-box.png" null: 2>&1 || true)"
    [ "${pixels%.*}" -lt $((500 * 40 * scale * scale / 20)) ] || fail "the message went when MIX was turned at $percent % ($pixels pixels differ)"

    # The window saves within seconds: its own state, then the refused block as it was given.
    saved=""
    for _ in $(seq 200); do
        saved="$(grep -o '<VALUE name="filterState" val="[^"]*"' "$home/.config/Vastrin.settings" | sed 's/.*val="\(.*\)"/\1/')"
        [ -n "$saved" ] && [ "$saved" != "$state" ] && break
        sleep 0.1
    done
    python3 -c '
import struct, sys
def juce_decode(text):
    size, chars = text.split(".", 1)
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = sum(table.index(c) << (6 * i) for i, c in enumerate(chars))
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
saved, refused = juce_decode(sys.argv[1]), juce_decode(sys.argv[2])
own = struct.unpack("<I", saved[4:8])[0] + 9
assert saved[:4] == b"VC2!" and b"mix" in saved[:own], "not the state of the window itself"
assert saved[own:own + 8] == b"VastrCS1" and struct.unpack("<q", saved[own + 8:own + 16])[0] == len(refused), "nothing carried"
assert saved[own + 16:] == refused, "the carried bytes differ from the refused ones"
' "$saved" "$state" || fail "the saved state at $percent % is not the window's own with the refused bytes beside it"

    stop_program
    rm -rf "$home"
    trap - EXIT
done
