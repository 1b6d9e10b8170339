#!/usr/bin/env bash
# Pendrel's window when its X server ends under it, as a log-out ends it: on a server of its own (started here,
# never :0), moved, then the server ended. Pendrel must end (status 1, no crash) having saved what a quit saves (its
# window position, saved at quit only), and the next start, on another server, opens where it was.
# Usage: PendrelDisplayEnds.sh <executable>
set -u

program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/pendrel-window.sh"
own_server_home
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
