# Sourced by the desktop checks: a private X server with a small window
# manager, torn down on exit. Sets DISPLAY. A script adds the folders it
# wants removed at its end to X_SESSION_CLEANUP; this file owns the exit
# trap, so no script replaces another's.
X_SESSION_CLEANUP=()
x_session_exit() {
  stop_x_session
  [ ${#X_SESSION_CLEANUP[@]} -eq 0 ] || rm -rf "${X_SESSION_CLEANUP[@]}"
}
trap x_session_exit EXIT

start_x_session() {
  local size=${1:-1280x1024x24}
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  DISPLAY=":$(cat "$fdfile")"; export DISPLAY
  rm -f "$fdfile"
  openbox >/dev/null 2>&1 &
  WM_PID=$!
  # The window manager is up once it names itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}

stop_x_session() {
  kill "${APP_PID:-}" "${WM_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
  wait 2>/dev/null || true
}

# Waits for a window whose title is exactly $1 and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "no window named '$1'" >&2; return 1; }
  echo "$id"
}

# Waits until the window $1 has the keyboard focus (the window manager
# gives it after the window maps, on its own time).
wait_focus() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
    sleep 0.05
  done
  echo "window $1 never got the focus" >&2
  return 1
}

# Waits until the process $1 shows exactly $2 windows (a popup menu is one).
wait_shown() {
  for _ in $(seq 200); do
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -eq "$2" ] && return 0
    sleep 0.05
  done
  echo "process $1 never showed $2 windows" >&2
  return 1
}

keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
