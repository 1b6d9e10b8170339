#!/usr/bin/env bash
# Driving Pendrel's real window inside an X server with the mouse (xdotool) and capturing it (ImageMagick's
# import). Sourced by the scripts that take screenshots of the running program; sets `app`, `home` and `window`.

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

# start_pendrel EXECUTABLE HOME_DIR: starts the program with that HOME and waits for its window.
start_pendrel() {
    home="$2"
    HOME="$home" "$1" > "$home/pendrel.log" 2>&1 &
    app=$!

    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --onlyvisible --name '^Pendrel$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "Pendrel opened no window" >&2; cat "$home/pendrel.log" >&2; exit 1; }
    sleep 2   # first paint and the first refresh ticks
}

stop_pendrel() {
    [ -n "${app:-}" ] || return 0
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

# Everything visible on the screen (the window and an open menu) as one rectangle; windows as large as the
# screen (the server's own) are left out.
visible_area() {
    local left=100000 top=100000 right=0 bottom=0 id X Y WIDTH HEIGHT
    local screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ] && [ "$WIDTH" -lt "$screen_width" ] || continue
        [ "$X" -lt "$left" ] && left=$X
        [ "$Y" -lt "$top" ] && top=$Y
        [ $((X + WIDTH)) -gt "$right" ] && right=$((X + WIDTH))
        [ $((Y + HEIGHT)) -gt "$bottom" ] && bottom=$((Y + HEIGHT))
    done
    echo "$((right - left))x$((bottom - top))+$left+$top"
}

# The geometry "X Y WIDTH HEIGHT" of the open popup menu (the visible window that is not Pendrel's).
popup_geometry() {
    local id X Y WIDTH HEIGHT screen_width
    screen_width="$(xdotool getdisplaygeometry | cut -d' ' -f1)"
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$id" = "$window" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ] && [ "$WIDTH" -lt "$screen_width" ] || continue
        echo "$X $Y $WIDTH $HEIGHT"
        return 0
    done
    return 1
}

# The main window alone.
window_area() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}

# The window's scale: 1 at 100 %, 2 at 200 %.
window_scale() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo $((WIDTH / 700))
}

# click_at X Y: a left click at a point of the 700 x 304 canvas, at the window's scale.
click_at() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local scale=$((WIDTH / 700))
    xdotool mousemove $((X + $1 * scale)) $((Y + $2 * scale)) click 1
    sleep 1
}

# Clicks the centre of the UI-scale button, 14 logical pixels in from the right and bottom edges.
open_scale_menu() {
    click_at 686 290
}

# capture NAME: the whole screen area in use, written as NAME.
capture() {
    import -window root -crop "$(visible_area)" +repage "$1"
}

# capture_window NAME: the main window alone.
capture_window() {
    import -window root -crop "$(window_area)" +repage "$1"
}
