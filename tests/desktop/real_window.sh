#!/usr/bin/env bash
# Ondrilo in a real X window, used by keyboard alone as a person would:
# close the first-run help, tick "Use full path", type a heading, add the
# links, finish and save through the real save dialog, switch the language
# through the popup menu, and leave with Ctrl+X from a line edit. The saved
# page and the settings file are then read back.
set -euo pipefail
ondrilo=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xsession.sh"

work=$(mktemp -d)
X_SESSION_CLEANUP+=("$work")
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
printf '<html><head><title>Alpha</title></head></html>' > "$HOME/a.htm"
printf 'plain text' > "$HOME/b c.txt"
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
unset QT_SCALE_FACTOR

start_x_session 1024x768x24
(cd "$work" && exec "$ondrilo") >"$work/ondrilo.log" 2>&1 &
APP_PID=$!

# The first run shows the help before the window: Enter closes it.
help=$(wait_window Information)
wait_focus "$help"
keys Return
main=$(wait_window Ondrilo)
wait_focus "$main"

# Focus starts in the drive box. Tab order: directories, the three buttons,
# "Use full path", "Include subdirectories", "Background image", its name,
# the heading.
keys Tab Tab Tab Tab Tab space            # tick "Use full path"
keys Tab Tab Tab Tab                      # the heading
xdotool type --delay 40 'Moje strani'; sleep 0.2
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space   # "Add links to HTML"
keys Tab space                            # "Finish && Save"
dialog=$(wait_window 'Ondrilo - Save Index')
wait_focus "$dialog"
keys ctrl+a
xdotool type --delay 20 "$work/index.html"; sleep 0.2
keys Return
for _ in $(seq 400); do [ -f "$work/index.html" ] && break; sleep 0.05; done

expected=$(printf '%s\r\n' \
  '<HTML>' \
  '<HEAD><TITLE>Index created with Ondrilo</TITLE>' \
  '<STYLE>' \
  'li,ul {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 10pt; font-style: strong; color: #000000}' \
  'h2 {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 14pt; color: #808080}' \
  'A:link {text-decoration: none ; color: #0000FF; font-size: 8pt;}' \
  'A:visited {text-decoration: none ; color: #740163; font-size: 8pt;}' \
  '</STYLE>' \
  '</HEAD>' \
  '<BODY BGCOLOR="#C0C0C0">' \
  '<H2>Moje strani</H2>' \
  '<UL>' \
  "<LI><A HREF=\"file://$HOME/a.htm\">Alpha</A></LI>" \
  "<LI><A HREF=\"file://$HOME/b%20c.txt\">b c.txt</A></LI>" \
  '</UL>' \
  '<HR><FONT SIZE=-2 FACE="Arial, Helvetica">Index created with <A HREF="https://www.velkaro.example/ondrilo/">Ondrilo</A> version 1.41.</FONT>' \
  '</BODY></HTML>'; printf x)
expected=${expected%x}
if [ "$(cat "$work/index.html"; printf x)" != "${expected}x" ]; then
  echo "The saved page differs:"; diff <(printf '%s' "$expected") "$work/index.html" | cat -A | head -40
  exit 1
fi

# The popup menu from the keyboard: Language, then Slovenian. The window
# has the focus back once the dialog is gone; each menu is a window shown.
wait_focus "$main"
keys shift+F10
wait_shown "$APP_PID" 2
[ -n "${SHOTS:-}" ] && import -window root "$SHOTS/menu.png"
keys l
wait_shown "$APP_PID" 3
keys s
wait_shown "$APP_PID" 1
# Back to the heading and out with Ctrl+X: it closes, it does not cut.
keys Tab Tab Tab Tab Tab Tab
[ -n "${SHOTS:-}" ] && import -window root "$SHOTS/before-exit.png"
keys ctrl+x
for _ in $(seq 400); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$APP_PID" 2>/dev/null; then
  echo "Ctrl+X did not close the window"; cat "$work/ondrilo.log"; exit 1
fi

conf="$XDG_CONFIG_HOME/Velkaro/Ondrilo.conf"
for want in 'jezik=@String(0\0)' "direktorij=@String($HOME\\0)" 'prisoten=@String(ja\0)' 'verzija=@String(1.41\0)' \
            'left=' 'top=' 'width=' 'height='; do
  grep -qF "$want" "$conf" || { echo "settings lack $want:"; cat "$conf"; exit 1; }
done
# The window opened at the first-run placement, and a start and a close
# without moving it store the same outer frame again.
placement() { grep -E '^(left|top|width|height)=' "$conf" | sort | tr '\n' ' '; }
first=$(placement)
[ "$first" = "height=470 left=10 top=10 width=650 " ] || { echo "first-run placement stored as: $first"; exit 1; }
(cd "$work" && exec "$ondrilo") >>"$work/ondrilo.log" 2>&1 &
APP_PID=$!
main=$(wait_window Ondrilo)
wait_focus "$main"
keys ctrl+x
for _ in $(seq 400); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
[ "$(placement)" = "$first" ] || { echo "placement moved: $first -> $(placement)"; exit 1; }
echo "1 passed, 0 failed"
