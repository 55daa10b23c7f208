#!/bin/bash
# Runs the program as a keyboard and screen-reader user would, on its own X
# display with the real accessibility bus, and records what a reader finds:
# the accessible tree before and after two tasks are added from the
# keyboard, and the events while the list is walked and a reminder appears.
#
#   scripts/a11y_run.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [LANG]
#
# Needs xvfb, openbox, xdotool, dbus-daemon, at-spi2-core, python3-pyatspi.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
display=:${3:-16}
lang=${4:-en_US.UTF-8}
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
data=$(mktemp -d)
chmod 700 "$data"

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$data"' EXIT
sleep 1

dbus-run-session -- env DISPLAY="$display" LANG="$lang" LC_ALL="$lang" APPDATA="$data" \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ORBALUME_POWER_DRYRUN="$data/power.txt" \
    bash -s "$build" "$out" "$here" <<'SESSION'
build=$1 out=$2 here=$3
openbox >"$out/openbox.log" 2>&1 &
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/atspi.log" 2>&1 &
sleep 1
"$build/Orbalume" >"$out/app.log" 2>&1 &
app=$!
sleep 5
/usr/bin/python3 "$here/a11y_tree.py" tree >"$out/tree-start.txt" 2>&1 || true
/usr/bin/python3 "$here/a11y_tree.py" events 95 >"$out/events.txt" 2>&1 &
listener=$!
sleep 2
key() { xdotool key --delay 120 "$@"; sleep 0.4; }
# A reminder for now: its start time one minute ahead.
due=$(date -d '+1 minute' +%H%M%S)
key alt+x; xdotool type --delay 60 "Water the plants"; key alt+n
key alt+x; key ctrl+a; xdotool type --delay 60 "Stand up and stretch"
key alt+s; key Tab; key Home; xdotool type --delay 80 "$due"; key alt+n
key alt+l
key Up; key Down; key Up
key shift+F10; sleep 1; import -window root "$out/popup.png"; key Escape
key ctrl+Tab; sleep 0.5; key ctrl+Tab
sleep 1
import -window root "$out/window.png"
/usr/bin/python3 "$here/a11y_tree.py" tree >"$out/tree-tasks.txt" 2>&1 || true
wait $listener || true
import -window root "$out/reminder.png"
/usr/bin/python3 "$here/a11y_tree.py" tree >"$out/tree-reminder.txt" 2>&1 || true
kill $app
wait $app 2>/dev/null || true
SESSION
