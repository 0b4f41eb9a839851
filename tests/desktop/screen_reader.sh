#!/usr/bin/env bash
# What a screen reader hears of the window: the accessibility tree read off
# the AT-SPI bus, as Orca reads it, in both languages. Each box is named by
# what it is, the status bar is named, captions are the names of buttons and
# check boxes, and the status line and the progress are heard as they
# change. Usage: screen_reader.sh ONDRILO HELD, where HELD is the window
# program whose sweeps are held at each events point.
set -euo pipefail
ondrilo=$(realpath "$1")
held=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

if [ "${3:-}" = --inside ]; then
  # Inside a private session bus: the check starts the windows itself, once
  # it listens for what they tell the bus.
  exec /usr/bin/python3 "$here/atspi_tree.py" "$5" "$4/ondrilo.log" "$ondrilo" "$held" "$4/tree"
fi

source "$here/xsession.sh"
work=$(mktemp -d)
X_SESSION_CLEANUP+=("$work")
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/Velkaro" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# A page for "Add links to HTML" in the folder the window opens at, and a
# small tree for the sweep.
printf '<title>Home</title>' >"$HOME/index.htm"
for folder in tree tree/a tree/a/b tree/c; do
  mkdir -p "$work/$folder" && printf '<title>P</title>' >"$work/$folder/page.htm"
done
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_SCALE_FACTOR
start_x_session 1024x768x24
for language in 0 1; do
  printf '[General]\nprisoten=ja\njezik=%s\n' "$language" >"$XDG_CONFIG_HOME/Velkaro/Ondrilo.conf"
  # The session bus and the accessibility bus it starts end with the check.
  dbus-run-session -- bash "$0" "$ondrilo" "$held" --inside "$work" "$language" 2>"$work/bus.log" ||
    { cat "$work/bus.log" "$work/ondrilo.log" >&2; exit 1; }
done
echo "a screen reader hears every part by name, the status line and the progress, in both languages"
