#!/usr/bin/env bash
# Starts the real kirlo under Xvfb (xcb platform), waits for its menu screen, checks the
# window and its four menu buttons on a screenshot (captions drawn in a CJK font, no
# missing-glyph boxes), ends it with "EXIT" and checks that the program ends.
#
#   kirlo_under_xvfb.sh PATH-TO-KIRLO
# KIRLO_SHOT_DIR, when set, receives the screenshot.
set -euo pipefail
kirlo="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
xvfb_pid=""
kirlo_pid=""
cleanup() {
  if [ -n "$kirlo_pid" ] && kill -0 "$kirlo_pid" 2>/dev/null; then kill "$kirlo_pid"; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A display of our own on a free number.
display=""
for n in $(seq 91 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if wait_for 100 xdpyinfo -display ":$n"; then display=":$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$display" ] || fail "no free display for Xvfb"
export DISPLAY="$display"

# The captions' fonts: the program's own are not on Debian, so they must resolve to IPA.
for family in IPAPGothic IPAGothic; do
  got="$(fc-match -f '%{family}' "$family")"
  case "$got" in *"$family"*) ;; *) fail "font $family resolves to $got" ;; esac
  echo "fc-match $family: $(fc-match "$family")"
done

mkdir -p "$work/run" "$work/xdg"
chmod 700 "$work/xdg"
cd "$work/run"
XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=xcb "$kirlo" > "$work/kirlo.log" 2>&1 &
kirlo_pid=$!

wait_for 200 xdotool search --name '^Kirlo Menu$' || { cat "$work/kirlo.log"; fail "no window titled \"Kirlo Menu\""; }
window="$(xdotool search --name '^Kirlo Menu$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$X" = 0 ] && [ "$Y" = 0 ] || fail "window not at the top-left corner"
[ "$WIDTH" = 386 ] || fail "window width $WIDTH, not 386"

# Give it a moment to paint, then look at it.
sleep 0.5
import -window root "$work/shot.png"
if [ -n "${KIRLO_SHOT_DIR:-}" ]; then mkdir -p "$KIRLO_SHOT_DIR"; cp "$work/shot.png" "$KIRLO_SHOT_DIR/menu.png"; fi
convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/window.ppm"
read -r exit_x exit_y < <(python3 "$here/check_menu_shot.py" "$work/window.ppm") || fail "screenshot check"

# "EXIT" on the menu bar ends the program at once.
xdotool mousemove $((X + exit_x)) $((Y + exit_y)) click 1
wait_for 100 bash -c "! kill -0 $kirlo_pid" || fail "kirlo still runs after EXIT"
status=0
wait "$kirlo_pid" || status=$?
kirlo_pid=""
[ "$status" = 0 ] || fail "kirlo ended with status $status"
echo "PASS"
