#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel in its real window on an
# ALSA null device with one preset from another machine ("Studio B") in its presets file, then with the mouse
# and the keyboard: saves "Room Kit" at 100 % through Save As and the name dialog, switches to 200 % and saves
# "Big Room" (typed over the proposed name), renames it "Big Hall" (OK clicked), loads "Room Kit" (back to
# 100 %), switches to 200 % so the preset reads "Room Kit *" and captures the open preset menu; then loads
# "Big Hall", goes to 100 % and captures the menu there; loads "Studio B" at 100 % and at 200 % and captures
# its fallback report; at each scale tries to rename "Big Hall" onto "room kit" and captures the refusal. Writes
# OUT/pendrel-presets-100.png, -200.png, OUT/pendrel-rename-refused-100.png, -200.png and
# OUT/pendrel-fallback-100.png, -200.png;
# with CHECK_DIR also the dialogs and the presets file along the way.
# Usage: pendrel-presets-shots.sh PENDREL_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"
setup_null_audio_shots "$@"

# A preset saved on another machine: its devices are not here.
mkdir -p "$home/.config/Pendrel"
cat > "$home/.config/Pendrel/UserPresets.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PENDREL_USER_PRESETS>
  <PRESET name="Studio B">
    <VELMORA_AUTOSAMPLER_STATE columns="8" rows="4"/>
    <AUDIO_SETUP inputDevice="hw:CARD=Scarlett,DEV=0" outputDevice="hw:CARD=Scarlett,DEV=0" sampleRate="96000.0"
                 bufferSize="128" muteInput="0" outputMuted="0"/>
  </PRESET>
</PENDREL_USER_PRESETS>
XML

start_pendrel "$pendrel" "$home"

fail() { echo "$*" >&2; [ -z "$check" ] || capture "$check/FAILED.png"; exit 1; }
presets_file="$home/.config/Pendrel/UserPresets.xml"

open_preset_menu() {
    click_at 350 290
    wait_popup open || fail "the preset menu did not open"
    sleep 0.3   # its first paint
}

# click_menu_entry INDEX LAYOUT: clicks entry INDEX (0-based, separators counted) of the open preset menu whose
# entries are LAYOUT, "i" an item (22 logical pixels) and "s" a separator (a tenth of an item).
click_menu_entry() {
    local geometry px py pw ph scale item separator total=0 y=0 i=0 kind
    geometry="$(popup_geometry)" || fail "no popup menu open"
    read -r px py pw ph <<< "$geometry"
    scale="$(window_scale)"
    item=$((22 * scale))
    separator=$((item / 10))
    for kind in $2; do
        [ "$kind" = i ] && total=$((total + item)) || total=$((total + separator))
    done
    local border=$(((ph - total) / 2))
    for kind in $2; do
        if [ "$i" -eq "$1" ]; then
            # The pointer rests on the entry first: the menu highlights what is under it on its own timer and
            # a click that comes before that picks nothing. The button is held over a tick of that timer, which
            # reads the button too: the menu then picks the entry even when JUCE still counts an earlier click's
            # button as down and so takes this press for a drag.
            xdotool mousemove $((px + pw / 2)) $((py + border + y + item / 2))
            sleep 0.3
            xdotool mousedown 1 sleep 0.15 mouseup 1
            # A busy message thread can take more than one wait to get to the click.
            wait_popup closed || wait_popup closed || fail "entry $1 left the preset menu open"
            sleep 0.5
            return 0
        fi
        [ "$kind" = i ] && y=$((y + item)) || y=$((y + separator))
        i=$((i + 1))
    done
    fail "no entry $1"
}

# pick_entry INDEX LAYOUT: opens the preset menu and clicks its entry INDEX.
pick_entry() {
    open_preset_menu
    click_menu_entry "$1" "$2"
}

# type_name TEXT: types into the focused name field (its proposed text is selected, so typing replaces it).
type_name() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true   # no window manager hands the focus back
    sleep 0.8   # the dialog's field takes the keys only once it has the focus
    xdotool type --delay 40 "$1"
    sleep 0.5
}

# wait_until COMMAND...: waits up to 5 s for the command to succeed.
wait_until() {
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

scale_is() { [ "$(window_scale)" -eq "$1" ]; }
# presets_are NAMES...: the presets file names these presets, in this order, and no others.
presets_are() {
    [ "$(grep -o '<PRESET name="[^"]*"' "$presets_file" | cut -d'"' -f2 | paste -sd,)" = "$(IFS=,; echo "$*")" ]
}

choose_scale() {   # choose_scale 1|2|3 (100 %, 150 %, 200 %)
    open_scale_menu
    wait_popup open || fail "the scale menu did not open"
    local keys=""
    for _ in $(seq "$1"); do keys="$keys Down"; done
    xdotool key $keys Return
    wait_popup closed || fail "the scale menu stayed open"
    wait_until scale_is $(($1 == 3 ? 2 : 1)) || fail "no $(($1 == 3 ? 200 : 100)) % window"
    sleep 0.5   # the editor's layout at the new size
}

# The menus' layouts: DEFAULT, separator, the presets, separator, the four commands.
one="i s i s i i i i"
two="i s i i s i i i i"
three="i s i i i s i i i i"

# Save As "Room Kit" from DEFAULT: the field starts empty; Return accepts.
pick_entry 5 "$one"                                   # Save As...
[ -n "$check" ] && capture_window "$check/name-dialog-empty-100.png"
type_name "Room Kit"
[ -n "$check" ] && capture_window "$check/name-dialog-typed-100.png"
xdotool key Return
wait_until presets_are "Studio B" "Room Kit" || fail "Room Kit was not saved"
sleep 0.5

# 200 %: the preset reads "Room Kit *"; Save As "Big Room" over the proposed name.
choose_scale 3
pick_entry 6 "$two"                                   # Save As...
type_name "Big Room"
xdotool key Return
wait_until presets_are "Studio B" "Room Kit" "Big Room" || fail "Big Room was not saved"
sleep 0.5

# Rename "Big Room" to "Big Hall" and press OK with the mouse.
pick_entry 8 "$three"                                 # Rename...
[ -n "$check" ] && capture_window "$check/rename-dialog-200.png"
type_name "Big Hall"
click_at 398 191                                      # OK
wait_until presets_are "Studio B" "Room Kit" "Big Hall" || fail "Big Room was not renamed"
[ -n "$check" ] && cp "$presets_file" "$check/UserPresets.xml"

# rename_onto_taken SCALE OK_X OK_Y: renames "Big Hall" onto "room kit", which another preset holds in other letter case:
# refused with a box that says why, and the file unchanged.
rename_onto_taken() {
    pick_entry 8 "$three"                             # Rename...
    type_name "room kit"
    xdotool key Return
    sleep 1
    presets_are "Studio B" "Room Kit" "Big Hall" || fail "a rename onto a taken name changed the file"
    capture_window "$out/pendrel-rename-refused-$1.png"
    click_at "$2" "$3"                                # OK (the box is laid out per scale)
    sleep 0.5
}
rename_onto_taken 200 350 191

# Load "Room Kit" (saved at 100 %), go to 200 %: modified; the menu open over it.
pick_entry 3 "$three"                                 # Room Kit
wait_until scale_is 1 || fail "Room Kit did not bring back 100 %"
sleep 0.5
choose_scale 3
sleep 1                                               # the modified check runs about every half second
open_preset_menu
capture "$out/pendrel-presets-200.png"
xdotool key Escape
wait_popup closed || fail "Escape left the preset menu open"

# Load "Big Hall" (saved at 200 %), go to 100 %: modified; the menu open over it.
pick_entry 4 "$three"                                 # Big Hall
wait_until scale_is 2 || fail "Big Hall did not bring back 200 %"
sleep 0.5
choose_scale 1
sleep 1
open_preset_menu
capture "$out/pendrel-presets-100.png"
xdotool key Escape
wait_popup closed || fail "Escape left the preset menu open"
rename_onto_taken 100 349 206

# Load "Studio B": its devices are missing here; the report comes up.
pick_entry 2 "$three"                                 # Studio B
sleep 1
capture_window "$out/pendrel-fallback-100.png"
click_at 292 194                                      # OK

choose_scale 3
pick_entry 2 "$three"                                 # Studio B
sleep 1
scale_is 2 || fail "Studio B changed the scale"
capture_window "$out/pendrel-fallback-200.png"
