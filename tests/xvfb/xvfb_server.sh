# An Xvfb server (1024 x 768) of the calling script's own, for the scripts here to source:
#   start_xvfb WORK [SIZE]   starts it (SIZE: another screen size, such as 1600x1200), logging
#                            into WORK, and exports DISPLAY; exits when it fails
#   stop_xvfb         ends it, if it runs (for the caller's EXIT trap)
xvfb_pid=""

# A display of our own: Xvfb picks a free number itself and writes it to fd 3, so that tests
# started side by side (or by anyone else on the machine) never share one.
start_xvfb() {
  local work="$1" size="${2:-1024x768}" display="" n
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    n="$(head -1 "$work/display" 2>/dev/null || true)"
    if [ -n "$n" ] && xdpyinfo -display ":$n" > /dev/null 2>&1; then display=":$n"; break; fi
    sleep 0.1
  done
  [ -n "$display" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY="$display"
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; fi
}
