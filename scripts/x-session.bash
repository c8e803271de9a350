# Sourced by scripts/run and scripts/app-figures: a private X session (Xvfb, a
# session bus, openbox and the trayer tray) in the folder $session, stopped with
# everything listed in `pids` (newest first) and the folder removed on exit.
# A session bus or runtime folder already in the environment is kept.

pids=()
stop_session() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$session"
}
trap stop_session EXIT

# Polls a command until it succeeds, for at most 20 s.
wait_for() {
  local _
  for _ in $(seq 400); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "${0##*/}: timed out waiting for: $* (logs in $session)" >&2
  return 1
}

start_x_session() {
  # Xvfb picks a free display and writes its number to fd 3.
  exec 3> "$session/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 >"$session/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for test -s "$session/display"
  export DISPLAY=":$(head -n1 "$session/display")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$session/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    local address bus_pid
    { read -r address; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS="$address"
    pids+=("$bus_pid")
  fi
  openbox --sm-disable >"$session/openbox.log" 2>&1 &
  pids+=($!)
  wait_for xprop -root _NET_SUPPORTING_WM_CHECK
  # The tray is up before Quillbin: Qt looks for one when the program starts.
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    >"$session/trayer.log" 2>&1 &
  pids+=($!)
  wait_for sh -c 'xdotool search --class trayer | grep -q .'
}
