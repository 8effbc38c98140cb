#!/usr/bin/env bash
# Starts the real kirlo under Xvfb (xcb platform), waits for its menu screen, checks the
# window and its four menu buttons on a screenshot (captions drawn in a CJK font, no
# missing-glyph boxes), then makes a mascot from the sample ghost.bmp from the keyboard (the
# arrow key and Enter in the file list, Enter on each question) and checks that every box
# stands beside the drawing area, wholly on the screen, while the canvas shows behind it; ends
# it with "EXIT" and checks that the program ends.
#
#   kirlo_under_xvfb.sh PATH-TO-KIRLO
# KIRLO_SHOT_DIR, when set, receives the screenshots: menu.png, three_way.png (the three-way
# question over the ghost's white eyes) and save.png (the save question).
set -euo pipefail
kirlo="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
. "$here/xvfb_server.sh"
kirlo_pid=""
cleanup() {
  if [ -n "$kirlo_pid" ] && kill -0 "$kirlo_pid" 2>/dev/null; then kill "$kirlo_pid"; fi
  stop_xvfb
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

start_xvfb "$work"

# The captions' fonts: the program's own are not on Debian, so they must resolve to IPA.
for family in IPAPGothic IPAGothic; do
  got="$(fc-match -f '%{family}' "$family")"
  case "$got" in *"$family"*) ;; *) fail "font $family resolves to $got" ;; esac
  echo "fc-match $family: $(fc-match "$family")"
done

# The program in a folder of its own with the samples, as scripts/run.sh starts it, so the
# mascot file lands there.
mkdir -p "$work/run" "$work/xdg"
chmod 700 "$work/xdg"
python3 "$here/../../samples/make_samples.py" "$work/run" > /dev/null
cp "$kirlo" "$work/run/kirlo"
cd "$work/run"
XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=xcb "$work/run/kirlo" > "$work/kirlo.log" 2>&1 &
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
bar=$((HEIGHT - 336))
echo "window measures ${WIDTH}x$HEIGHT without a window manager (menu bar $bar)"
area="$X $((Y + bar)) 386 336"  # the drawing area on the screen

# Waits for a new visible box titled "Make" (not the window id in $1) and prints its id.
next_box() {
  local before="$1" id
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --name '^Make$' 2>/dev/null | grep -vx "$before" | head -1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Presses Enter on box $1 until it goes: a key sent before the new box has the input focus
# is lost, so it is sent again while the same box stays open.
answer_box() {
  local id="$1"
  for _ in $(seq 10); do
    sleep 0.3
    xdotool key Return
    for _ in $(seq 10); do
      xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
      sleep 0.1
    done
  done
  return 1
}

# Checks box $1 (named $2) against the drawing area and the screen, on screenshot $3.
check_box() {
  local id="$1" name="$2" shot="$3"
  eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/BOX_/')"
  echo "$name box at $BOX_X,$BOX_Y size ${BOX_WIDTH}x$BOX_HEIGHT"
  python3 - "$shot" $area "$BOX_X" "$BOX_Y" "$BOX_WIDTH" "$BOX_HEIGHT" <<'PY' || fail "$name box"
import subprocess, sys
shot = sys.argv[1]
ax, ay, aw, ah, bx, by, bw, bh = map(int, sys.argv[2:])
if bx < ax + aw and ax < bx + bw and by < ay + ah and ay < by + bh:
    sys.exit(f"the box covers the drawing area")
if bx < 0 or by < 0 or bx + bw > 1024 or by + bh > 768:
    sys.exit("the box leaves the screen")
# The picture (100 x 90 at the canvas origin) behind the box: its red background and its
# white parts are in view.
data = subprocess.run(["convert", shot, "-crop", f"100x90+{ax}+{ay}", "+repage", "rgb:-"],
                      capture_output=True, check=True).stdout
pixels = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
red = pixels.count((255, 0, 0))
white = pixels.count((255, 255, 255))
print(f"drawing area in view: {red} red and {white} white pixels", file=sys.stderr)
if red < 1000 or white < 40:
    sys.exit("the canvas is not in view")
PY
}

# Mode 0, then the keyboard: the list has the keys, Down highlights ghost.bmp, Enter runs it.
xdotool mousemove $((X + 8 + 123)) $((Y + bar + 26 + 22)) click 1
wait_for 50 xdotool search --name '^Mascot Make$' || fail "menu button 0 did not open mascot making"
sleep 0.5
xdotool key Down
sleep 0.5
xdotool search --onlyvisible --name '^Make$' > /dev/null 2>&1 && fail "an arrow key started the pattern check"
xdotool key Return
start_box="$(next_box none)" || fail "Enter in the list asked nothing"
eval "$(xdotool getwindowgeometry --shell "$start_box" | sed 's/^/BOX_/')"
echo "first question at $BOX_X,$BOX_Y size ${BOX_WIDTH}x$BOX_HEIGHT"
answer_box "$start_box" || fail "the first question took no answer"  # はい: reduce the picture
three_way="$(next_box "$start_box")" || fail "no three-way question"
sleep 0.5
import -window root "$work/three_way.png"
check_box "$three_way" "three-way question" "$work/three_way.png"
answer_box "$three_way" || fail "the three-way question took no answer"  # はい: scan
save_box="$(next_box "$three_way")" || fail "no save question"
sleep 0.5
import -window root "$work/save.png"
check_box "$save_box" "save question" "$work/save.png"
if [ -n "${KIRLO_SHOT_DIR:-}" ]; then cp "$work/three_way.png" "$work/save.png" "$KIRLO_SHOT_DIR/"; fi
answer_box "$save_box" || fail "the save question took no answer"  # はい: save
# "新規に設定ファイルを作成します", then the notice that it is written.
for step in question notice; do
  wait_for 50 bash -c "xdotool search --onlyvisible --name '^Save File$'" || fail "no save $step"
  answer_box "$(xdotool search --onlyvisible --name '^Save File$' | head -1)" || fail "the save $step took no answer"
done
wait_for 50 test -s "$work/run/ghost.dat" || fail "ghost.dat was not written"

# "EXIT" on the menu bar ends the program at once.
xdotool mousemove $((X + exit_x)) $((Y + exit_y)) click 1
wait_for 100 bash -c "! kill -0 $kirlo_pid" || fail "kirlo still runs after EXIT"
status=0
wait "$kirlo_pid" || status=$?
kirlo_pid=""
[ "$status" = 0 ] || fail "kirlo ended with status $status"
echo "PASS"
