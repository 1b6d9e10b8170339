#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Vastrin standalone in its real window
# with a damaged Vastrin.settings and a ui_settings.properties that is a link into a folder of a drive that is not
# mounted. Both messages stay over the matrix until clicked: the first names the backups' folder, the second (after
# a click on the first) the file that cannot be saved and why; a click on it leaves the matrix clear. Checks that
# the link stays a link and no folder is made where it leads. Writes OUT/vastrin-settings-message-100.png; with
# CHECK_DIR also each step.
# Usage: vastrin-settings-shots.sh VASTRIN_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

vastrin="$1"
out="$2"
check="${3:-}"
home="$(mktemp -d)"
trap 'stop_program; rm -rf "$home"' EXIT

fail() { echo "$*" >&2; [ -z "$check" ] || capture "$check/FAILED.png"; exit 1; }

mkdir -p "$home/.config/VELMORA_DSP/Vastrin"
printf '<PROPERTIES><VALUE name="a"><x>t<y/></x></VALUE></PROPERTIES>' > "$home/.config/Vastrin.settings"
ln -s ../../../drive/Vastrin/ui_settings.properties "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties"

start_program Vastrin "$vastrin" "$home"
sleep 1   # the message's fade-in

# The editor fills the window's bottom right, inside a 1-pixel frame; the matrix band's centre lies 103 logical
# pixels below the editor's top, in the middle.
eval "$(xdotool getwindowgeometry --shell "$window")"
ex=$((X + 1))
ey=$((Y + HEIGHT - 1 - 400))
click_message() {
    xdotool mousemove $((ex + 346)) $((ey + 103))
    xdotool mousemove $((ex + 350)) $((ey + 103))
    sleep 0.3
    xdotool click 1
    sleep 1.5   # the fade out, and the next message's fade in
}

[ -n "$check" ] && capture_window "$check/settings-set-aside-100.png"
[ -f "$home/.config/Vastrin.settings.bak" ] || fail "the damaged settings file was not kept as a backup"
click_message
capture_window "$out/vastrin-settings-message-100.png"
click_message
[ -n "$check" ] && capture_window "$check/settings-messages-dismissed-100.png"

[ -L "$home/.config/VELMORA_DSP/Vastrin/ui_settings.properties" ] || fail "the link was replaced"
[ ! -e "$home/drive" ] || fail "a folder was made where the link leads"
