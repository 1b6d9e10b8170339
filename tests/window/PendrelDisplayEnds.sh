#!/usr/bin/env bash
# Pendrel's window when its X server ends under it, as a log-out ends it: on a server of its own (started here,
# never :0), moved, then the server ended. Pendrel must end (status 1, no crash) having saved what a quit saves (its
# window position, saved at quit only), and the next start, on another server, opens where it was. Then under a
# window manager that ends before the X server (as some log-outs end them), three times: the place saved is where
# the frame was each time, so the window does not creep at each log-out.
# Usage: PendrelDisplayEnds.sh <executable>
set -u

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/pendrel-window.sh"
own_server_home
at_end="stop_window_manager"
use_null_audio "$home"
settings="$home/.config/Pendrel.settings"
write_settings "$settings" windowX 100 windowY 100

start_own_x_server || fail "no X server started"
start_copy A Pendrel "$program"
xdotool windowmove --sync "$windowA" 900 300
# The menu opens once Pendrel has read the events before the click, its move among them.
open_scale_menu
wait_popup open || fail "the scale menu did not open"
end_own_x_server_under A
saved="$(settings_value windowX) $(settings_value windowY)"
[ "$saved" = "900 300" ] || fail "the position at the display's end was not saved ($saved)"

start_own_x_server || fail "no X server started"
start_copy B Pendrel "$program"
eval "$(geometry_shell "$windowB")"
[ "$X $Y" = "900 300" ] || fail "the next start opened at $X $Y"
quit_copy B Pendrel
end_own_x_server
echo "ok: the display ended under a moved window: its position saved, the next start opened there"

# The window manager's frame: the window's ancestor that is a child of the root, "X Y" on the screen.
frame_corner() {
    local id="$1" parent
    while parent="$(xwininfo -id "$id" -children 2>/dev/null | awk '/Parent window id:/ { print $4 }')"           && [ -n "$parent" ] && ! xwininfo -id "$parent" 2>/dev/null | grep -q "(the root window)"; do
        id="$parent"
    done
    eval "$(geometry_shell "$id")"
    echo "$X $Y"
}

for round in 1 2 3; do
    start_own_x_server || fail "no X server started"
    start_window_manager || fail "no window manager"
    start_copy A Pendrel "$program"
    frame="$(frame_corner "$windowA")"
    [ "$round" -eq 1 ] || [ "$frame" = "$saved" ] || fail "round $round: the frame opened at $frame, not at $saved"
    stop_window_manager
    end_own_x_server_under A
    saved="$(settings_value windowX) $(settings_value windowY)"
    [ "$saved" = "$frame" ] || fail "round $round: the window manager ended first: $saved saved, the frame was at $frame"
done
echo "ok: the window manager ended before the display, three times: the frame's place saved each time ($saved)"
