#!/usr/bin/env bash
# Runs inside an X server (scripts/screenshots starts Xvfb): starts the built Pendrel in its real window on an
# ALSA null device (no sound card needed), opens SETTINGS with the mouse, routes slot 2 to the stereo pair 3-4
# from the combo box's popup (slot 1 keeps mono channel 1), captures the panel, closes it with OK, opens the
# About overlay from the logo and captures it; then the same at 200 %. Writes OUT/pendrel-settings-100.png,
# -200.png and OUT/pendrel-about-100.png, -200.png; with CHECK_DIR, also the open popups there.
# Usage: pendrel-settings-shots.sh PENDREL_EXECUTABLE OUT_DIR [CHECK_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pendrel-window.sh"
setup_null_audio_shots "$@"

start_pendrel "$pendrel" "$home"

# click_popup_item INDEX COUNT: clicks item INDEX (0-based) of an open slot-input popup of COUNT items, whose
# items are as high as the combo box (14 logical pixels).
click_popup_item() {
    local geometry px py pw ph
    geometry="$(popup_geometry)" || { echo "no popup menu open" >&2; exit 1; }
    read -r px py pw ph <<< "$geometry"
    local item=$((14 * $(window_scale)))
    [ "$ph" -ge $(($2 * item)) ] || { echo "popup is ${ph} high for $2 items" >&2; exit 1; }
    local border=$(((ph - $2 * item) / 2))
    xdotool mousemove $((px + pw / 2)) $((py + border + $1 * item + item / 2)) click 1
    sleep 1
}

# shots PERCENT: SETTINGS, a slot popup, the panel, OK, then the About overlay from the logo.
shots() {
    click_at 644 37                                   # SETTINGS
    click_at 400 147                                  # slot 2's input box: its popup opens
    [ -n "$check" ] && capture "$check/settings-popup-$1.png"

    if [ "$1" = 100 ]; then
        # None, Mono 1-16, then the pairs: "Stereo 3-4" is item 18 of 25.
        click_popup_item 18 25
    else
        xdotool key Escape
        sleep 0.5
    fi

    capture_window "$out/pendrel-settings-$1.png"
    click_at 517 255                                  # OK

    click_at 96 33                                    # the logo
    capture_window "$out/pendrel-about-$1.png"
    click_at 350 150                                  # any click closes it
}

shots 100

open_scale_menu
xdotool key Down Down Down Return
sleep 1
[ "$(window_scale)" -eq 2 ] || { echo "no 200 % window after choosing it" >&2; exit 1; }
shots 200
