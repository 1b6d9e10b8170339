#!/usr/bin/env bash
# Starts a built program in a window (run it under `xvfb-run -a`) on a home whose default ALSA capture device opens
# and never delivers: ALSA's `file` plugin reading a pipe that this script holds open and never writes (a suspended
# sound server stalls a read the same way). JUCE 7.0.5 killed the audio thread stuck in that read about 11 s after
# start, and the process aborted before its window showed. The program must be up with its window 25 s after start
# and say that the device delivers no audio; then, in its audio settings, a working input (a pipe fed at a sound
# card's pace) takes the message away, the stalled one brings it back and the working one takes it away again;
# last, the working input's writer stops (the pipe ends): the file plugin goes on reporting silent blocks, audio
# like any other, so nothing is said, and no core is spun. SIGTERM then ends it
# cleanly with its settings written. No sound card needed. Pendrel says it in a "NO AUDIO" box (a window of its own)
# and, once the box is closed, in its footer's NO AUDIO line with the device's name; Vastrin holds it over its
# matrix. The screenshots of those areas show it (each step's screenshot is kept:
# <shots>/<name in lower case>-stalled-device-*.png).
# The inputs are chosen by their names: where they stand in the list depends on the devices the system's ALSA adds
# (alsa_input_names, built with the tests, prints the list as the programs show it).
# Usage: StalledDeviceStart.sh <executable> Pendrel|Vastrin <settings file under HOME> <screenshot folder> <alsa_input_names>
set -u

program="$1" name="$2" settings="$3" shots="$4" input_names="$5"
home="$(mktemp -d)"
feeder=""
trap 'stop_program; [ -z "$feeder" ] || kill "$feeder" 2>/dev/null; [ -n "${KEEP_HOME:-}" ] || rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; capture "$shots/${name,,}-stalled-device-FAILED.png" 2>/dev/null; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window.sh"
mkdir -p "$shots"
shot() { echo "$shots/${name,,}-stalled-device-$1.png"; }

mkfifo "$home/stalled.raw" "$home/paced.raw"
cat > "$home/.asoundrc" <<ASOUND
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$home/stalled.raw"
    format "raw"
    hint { show on description "Stalled input" }
}
pcm.paced {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$home/paced.raw"
    format "raw"
    hint { show on description "Paced input" }
}
ASOUND
# Held open for reading and writing: the program's open of the pipe returns, and its reads wait for ever.
exec 3<> "$home/stalled.raw"
"$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/realtime-feed.py" "$home/paced.raw" 44100 2 silence &
feeder=$!

# Either program's input list: ALSA's inputs as JUCE lists them, then "<< none >>".
mapfile -t inputs < <(HOME="$home" "$input_names")
inputItems=$(( ${#inputs[@]} + 1 ))
stalledItem="" pacedItem=""
for i in "${!inputs[@]}"; do
    case "${inputs[$i]}" in
        "Stalled input") stalledItem=$i ;;
        "Paced input") pacedItem=$i ;;
    esac
done
[ -n "$stalledItem" ] && [ -n "$pacedItem" ] || fail "\"Stalled input\" and \"Paced input\" are not both listed: ${inputs[*]}"

# click_menu_item INDEX COUNT: clicks item INDEX (0-based) of the open popup menu of COUNT evenly spaced items.
click_menu_item() {
    local menu
    menu="$(wait_for_window '^menu$' 100)" || fail "no popup menu opened"
    sleep 0.5   # JUCE's menus take no click in their first 250 ms
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * $1 + 1) / (2 * $2))) click 1
    wait_for_no_window '^menu$' 100 || fail "the menu stayed open after the click on its item $1"
}

case "$name" in
    Pendrel)
        # click_canvas X Y [WHAT]: a point of the 700 x 304 canvas (the window at 100 %); with WHAT, waits up to
        # 10 s for the settings panel's input box (its place in the canvas) to change: the panel opened or closed.
        click_canvas() {
            local X Y WIDTH HEIGHT box_area before
            eval "$(xdotool getwindowgeometry --shell "$window")"
            box_area="120x14+$((X + 340))+$((Y + 109))"
            before="$(import -window root -crop "$box_area" +repage rgb:- 2>/dev/null | md5sum)"
            xdotool mousemove $((X + $1)) $((Y + $2)) click 1
            [ -n "${3:-}" ] || return 0
            for _ in $(seq 100); do
                [ "$(import -window root -crop "$box_area" +repage rgb:- 2>/dev/null | md5sum)" != "$before" ] && return 0
                sleep 0.1
            done
            fail "the settings panel was not $3"
        }
        # The footer left of the preset button, where the NO AUDIO line stands (window coordinates at 100 %).
        message_area() {
            local X Y WIDTH HEIGHT
            eval "$(xdotool getwindowgeometry --shell "$window")"
            echo "262x24+$((X + 6))+$((Y + 278))"
        }
        # says_no_audio yes|no: waits up to 15 s for the box (or 6 s for its absence: a silent device is said
        # after 3 s) and closes a box that came; the footer is kept to be compared with the other steps'.
        says_no_audio() {
            local tries=150 box
            [ "$1" = no ] && tries=60
            if box="$(wait_for_window '^NO AUDIO$' "$tries")"; then
                [ "$1" = yes ] || fail "a NO AUDIO box came on a device that delivers"
                capture "$(shot "$step")"
                # Its OK button, centred 20 pixels above its bottom edge.
                local X Y WIDTH HEIGHT
                eval "$(xdotool getwindowgeometry --shell "$box")"
                xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1
                wait_for_no_window '^NO AUDIO$' 100 || fail "the NO AUDIO box did not close"
            else
                [ "$1" = no ] || fail "no NO AUDIO box"
                capture "$(shot "$step")"
            fi
            sleep 1   # the window repainted where the box was
            import -window root -crop "$(message_area)" +repage "$home/$step-area.png"
        }
        # SETTINGS, the input device box and its item, OK.
        choose_input() {
            click_canvas 644 37 opened
            click_canvas 400 116
            click_menu_item "$1" "$inputItems"
            click_canvas 517 255 closed
        }
        ;;
    Vastrin)
        # The message box over the matrix (window coordinates at 100 %, under JUCE's title bar).
        message_area() {
            local X Y WIDTH HEIGHT
            eval "$(xdotool getwindowgeometry --shell "$window")"
            echo "240x46+$((X + 230))+$((Y + 137))"
        }
        # says_no_audio yes|no: the message area, 6 s after the device changed (a silent device is said after 3 s,
        # a withdrawn message fades out within a second), kept to be compared with the other steps'.
        says_no_audio() {
            sleep 6
            capture_window "$(shot "$step")"
            import -window root -crop "$(message_area)" +repage "$home/$step-area.png"
        }
        # Options, "Audio/MIDI Settings...", the input device box and its item; Escape closes the window.
        choose_input() {
            local X Y WIDTH HEIGHT dialog=""
            eval "$(xdotool getwindowgeometry --shell "$window")"
            xdotool mousemove $((X + 37)) $((Y + 14)) click 1
            wait_for_window '^menu$' 100 > /dev/null || fail "no Options menu opened"
            sleep 0.5   # JUCE's menus take no click in their first 250 ms
            xdotool mousemove $((X + 120)) $((Y + 25)) click 1
            dialog="$(wait_for_window '^Audio/MIDI Settings$' 100)" || fail "no Audio/MIDI Settings window"
            sleep 0.5
            eval "$(xdotool getwindowgeometry --shell "$dialog")"
            xdotool mousemove $((X + 300)) $((Y + 93)) click 1
            click_menu_item "$1" "$inputItems"
            xdotool windowfocus --sync "$dialog" key Escape
            wait_for_no_window '^Audio/MIDI Settings$' 100 || fail "the Audio/MIDI Settings window did not close"
        }
        ;;
    *)
        fail "unknown program $name"
        ;;
esac

started=$SECONDS
start_program "$name" "$program" "$home"
step=start
says_no_audio yes

# Up and still saying so 25 s after start.
sleep $((started + 25 - SECONDS > 0 ? started + 25 - SECONDS : 0))
kill -0 "$app" 2>/dev/null || { wait "$app"; fail "$name stopped on its own (status $?)"; }
xdotool search --onlyvisible --name "^$name\$" > /dev/null 2>&1 || fail "no $name window after 25 s"
capture_window "$(shot after-25-s)" || fail "no screenshot"

for step in working stalled working-again; do
    if [ "$step" = stalled ]; then choose_input $stalledItem; says_no_audio yes; else choose_input $pacedItem; says_no_audio no; fi
    kill -0 "$app" 2>/dev/null || { wait "$app"; fail "$name stopped on its own after the $step input (status $?)"; }
done

# The working input's pipe ends (its writer stops): ALSA's file plugin goes on reporting blocks (silence). What the
# device reports decides: nothing is said, and no core is spun.
kill "$feeder" 2>/dev/null; wait "$feeder" 2>/dev/null; feeder=""
step=ended
says_no_audio no
# cpu_ticks: the program's user and system time so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
before="$(cpu_ticks)"; sleep 3; spent=$(( $(cpu_ticks) - before ))
[ "$spent" -lt $((3 * $(getconf CLK_TCK) * 40 / 100)) ] || fail "$name spent $spent clock ticks in 3 s on the ended input"

# differing AREA AREA: the count of pixels that differ clearly between two steps' message areas (Pendrel: its
# footer, after the box was closed; Vastrin: its matrix).
differing() { compare -metric AE -fuzz 10% "$home/$1-area.png" "$home/$2-area.png" null: 2>&1 | cut -d' ' -f1; }
[ "$name" = Vastrin ] && clearly=1500 || clearly=300
for pair in "start working" "stalled working" "stalled working-again" "stalled ended"; do
    read -r a b <<< "$pair"
    [ "$(differing "$a" "$b")" -gt "$clearly" ] || fail "$name looks the same with the $a input as with the $b one"
done
for pair in "start stalled" "working working-again" "working ended"; do
    read -r a b <<< "$pair"
    [ "$(differing "$a" "$b")" -lt 200 ] || fail "$name looks different with the $a input and the $b one"
done

quit_on_sigterm "$name"
stop_x_traffic
[ "$status" -eq 0 ] || fail "$name exited with status $status after SIGTERM"
grep -q 'name="audioSetup"' "$home/$settings" || fail "$name did not write its device setup into $settings"
echo "ok: $name said its stalled device delivers no audio (and held it in sight), ran past 25 s, followed the input chosen, took the ended one's silence as audio without spinning a core, quit on SIGTERM"
