#!/usr/bin/env bash
# Driving Pendrel's real window inside an X server (the shared helpers of window.sh, plus Pendrel's canvas).
# Sourced by the scripts that take screenshots of the running program; sets `app`, `home` and `window`.

source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

# use_null_audio HOME_DIR: an ALSA device there that accepts any channel count and discards everything, listed
# like a card (no sound card needed).
use_null_audio() {
    cat > "$1/.asoundrc" <<'ASOUND'
pcm.pendrelnull {
    type null
    hint { show on description "Null Device" }
}
ASOUND
}

# setup_null_audio_shots PENDREL_EXECUTABLE OUT_DIR [CHECK_DIR]: a screenshot script's arguments as `pendrel`,
# `out` and `check` (empty without one), and a fresh `home` with the ALSA null device; on exit the program stops
# and the home goes.
setup_null_audio_shots() {
    pendrel="$1"
    out="$2"
    check="${3:-}"
    home="$(mktemp -d)"
    trap 'stop_pendrel; rm -rf "$home"' EXIT
    use_null_audio "$home"
}

# start_pendrel EXECUTABLE HOME_DIR: starts the program with that HOME and waits for its window.
start_pendrel() {
    start_program Pendrel "$1" "$2"
}

stop_pendrel() {
    stop_program
}

# The window's scale: 1 at 100 %, 2 at 200 %.
window_scale() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$window")"
    echo $((WIDTH / 700))
}

# click_at X Y: a left click at a point of the 700 x 304 canvas, at the window's scale.
click_at() {
    local X Y WIDTH HEIGHT
    eval "$(geometry_shell "$window")"
    local scale=$((WIDTH / 700))
    xdotool mousemove $((X + $1 * scale)) $((Y + $2 * scale)) click 1
    sleep 1
}

# Clicks the centre of the UI-scale button, 14 logical pixels in from the right and bottom edges.
open_scale_menu() {
    click_at 686 290
}
