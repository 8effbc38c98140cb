#!/usr/bin/env bash
# Runs kirlo.exe under Wine on Xvfb with a picture larger than the canvas's free area (a face
# of 490 x 420, its right eye beyond x = 258): at the three-way question the whole face is
# on the screen left of the controls, scaled to fit (both eyes, and the 1-pixel hole in its
# chin); in correction Ctrl + wheel over the hole zooms to 400 % around it, where it is a
# 4 x 4 white square, and a click on it blackens it. Then, in mode 1 on a 600 x 500 mascot, the
# action-box frame is dragged through the fitted view to the picture's bottom-right corner and
# saved there in picture pixels.
#
#   view_under_wine.sh PATH-TO-KIRLO.EXE
# KIRLO_SHOT_DIR, when set, receives the screenshots (view-question.png, view-zoom.png).
set -euo pipefail
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/wine_session.sh"
fail() { echo "FAIL: $*" >&2; [ -n "${KIRLO_SHOT_DIR:-}" ] && [ -n "${DISPLAY:-}" ] && import -window root "$KIRLO_SHOT_DIR/view-failure.png" 2>/dev/null; exit 1; }
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_xvfb "$work"
wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w

mkdir -p "$work/run"
python3 - "$work/run/face.bmp" <<'PY'
import struct, sys
w, h = 490, 420
def colour(x, y):
    def disc(cx, cy, r): return (x - cx) ** 2 + (y - cy) ** 2 < r * r
    def eye(cx): return disc(cx, 160, 36) and not disc(cx, 160, 10)
    if (x, y) == (245, 330): return b"\xff\xff\xff"
    head = ((x - 245) / 225) ** 2 + ((y - 215) / 195) ** 2 < 1
    return b"\0\0\0" if head and not eye(160) and not eye(330) else b"\xff\xff\xff"
stride = (w * 3 + 3) & ~3
rows = b"".join(b"".join(colour(x, y) for x in range(w)) + b"\0" * (stride - 3 * w) for y in range(h - 1, -1, -1))
header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + rows)
w, h = 600, 500
stride = (w * 3 + 3) & ~3
rows = b"".join((b"\xc8\x5a\x28" * w) + b"\0" * (stride - 3 * w) for y in range(h))
header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open(sys.argv[1].replace("face.bmp", "big.bmp"), "wb").write(header + info + rows)
open(sys.argv[1].replace("face.bmp", "big.dat"), "wb").write(b"[para]\r\nrgn=0\r\n")
PY
cp "$exe" "$work/run/kirlo.exe"
cd "$work/run"
wine kirlo.exe > "$work/kirlo.log" 2>&1 &
kirlo_pid=$!

named() { xdotool search --name "^$1\$" | head -1; }
wait_for 300 named 'Kirlo Menu' || fail "no window titled \"Kirlo Menu\""
main="$(named 'Kirlo Menu')"
eval "$(xdotool getwindowgeometry --shell "$main")"
X0=$X
Y0=$Y
bar=$((HEIGHT - 336))
# The colour of surface pixel ($1, $2) on the screen, as #RRGGBB.
pixel() {
  import -window root png:- | convert - -crop "1x1+$((X0 + $1))+$((Y0 + bar + $2))" -depth 8 txt:- | tail -1 |
    grep -o '#[0-9A-F]\{6\}'
}
answer() {
  local title="$1" keys="${2:-Return}" box
  wait_for 600 named "$title" || fail "no message box \"$title\""
  box="$(named "$title")"
  sleep 0.5
  # shellcheck disable=SC2086
  xdotool key $keys
  wait_for 300 bash -c "! xdotool search --name '^$title\$' | grep -qx '$box'" || fail "box \"$title\" still open"
  sleep 0.5
}
shot() { if [ -n "${KIRLO_SHOT_DIR:-}" ]; then mkdir -p "$KIRLO_SHOT_DIR"; import -window root png:- | convert - -crop 760x420+0+0 +repage "$KIRLO_SHOT_DIR/$1"; fi; }
expect() {  # expect X Y COLOUR WHAT
  [ "$(pixel "$1" "$2")" = "$3" ] || fail "$4: surface pixel $1,$2 is $(pixel "$1" "$2"), not $3"
}

sleep 1
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab space
wait_for 100 named 'Mascot Make' || fail "mode 0 not entered"
sleep 0.5
xdotool key Down Down Return  # big.bmp, face.bmp
answer Make
wait_for 600 named Make || fail "no three-way question"
sleep 1
shot view-question.png
# Fitted at 129/245: the right eye's white ring, its pupil, the chin's 1-pixel hole, the red
# background; below the face (221 pixels high) the window's grey.
expect 174 71 '#FFFFFF' "the right eye's white"
expect 174 84 '#000000' "the right eye's pupil"
expect 84 71 '#FFFFFF' "the left eye's white"
expect 129 174 '#FFFFFF' "the 1-pixel hole"
expect 1 1 '#FF0000' "the red background"
expect 100 240 '#E0E0E0' "the grey below the fitted face"
echo "the whole face in view at the question"
answer Make 'Tab Return'  # いいえ: correct
answer Correct
xdotool mousemove $((X0 + 129)) $((Y0 + bar + 174))
sleep 0.3
xdotool keydown ctrl
for _ in 1 2 3; do xdotool click 4; sleep 0.3; done
xdotool keyup ctrl
sleep 0.7
shot view-zoom.png
# At 400 % around the pointer: the hole's 4 x 4 white square holds the pointer's pixel.
white=0
for dy in -3 -2 -1 0 1 2 3; do
  for dx in -3 -2 -1 0 1 2 3; do
    if [ "$(pixel $((129 + dx)) $((174 + dy)))" = '#FFFFFF' ]; then white=$((white + 1)); fi
  done
done
[ "$white" = 16 ] || fail "at 400 % the hole shows as $white white pixels around the pointer, not 16"
expect 129 174 '#FFFFFF' "the hole under the pointer at 400 %"
xdotool click 1
wait_for 50 bash -c "$(declare -f pixel); X0=$X0 Y0=$Y0 bar=$bar; [ \"\$(pixel 129 174)\" = '#000000' ]" ||
  fail "the click at 400 % did not blacken the hole"
echo "zoomed to 400 % around the hole, and corrected it with a click"
kill "$kirlo_pid" 2>/dev/null || true
wait "$kirlo_pid" 2>/dev/null || true

# Mode 1 on the 600 x 500 mascot, fitted at 43 %.
wine kirlo.exe > "$work/kirlo.log" 2>&1 &
kirlo_pid=$!
wait_for 300 named 'Kirlo Menu' || fail "no window titled \"Kirlo Menu\" the second time"
main="$(named 'Kirlo Menu')"
sleep 1
click() { xdotool mousemove $((X0 + $1)) $((Y0 + bar + $2)) click 1; }
click $((8 + 123)) $((76 + 22))
wait_for 100 named 'Click Position Set' || fail "mode 1 not entered"
sleep 0.5
xdotool key Down Return  # big.dat
sleep 1
click $((262 + 55)) $((212 + 10))  # the Time Box
sleep 0.5
# The frame at (182, 234, 45, 45) as the view shows it: (78, 101), 20 x 19; its left edge.
expect 78 110 '#000000' "the frame's left edge at 43 %"
# Dragged by (160, 95) screen pixels: that many times 100 / 43 picture pixels, counted from
# the pointer's screen positions.
sx=$((X0 + 88)); sy=$((Y0 + bar + 110))
xdotool mousemove "$sx" "$sy" mousedown 1
sleep 0.2
for _ in $(seq 16); do xdotool mousemove_relative -- 10 6; sleep 0.05; done
xdotool mousemove_relative -- 0 -1
sleep 0.3
xdotool mouseup 1
read -r left top < <(python3 -c "import sys; a, b = map(int, sys.argv[1:]); f = lambda s: s * 100 // 43
print(182 + f(a + 160) - f(a), 234 + f(b + 95) - f(b))" "$sx" "$sy")
wait_for 50 named "$left   $top   45   45" || fail "the dragged frame's caption: $(xdotool getwindowname "$main"), not $left $top"
# Its bottom-right corner on the picture's (258, 215 on the screen), within a screen pixel.
[ $((left + 45)) -ge 598 ] && [ $((left + 45)) -le 602 ] && [ $((top + 45)) -ge 498 ] && [ $((top + 45)) -le 502 ] ||
  fail "the frame ends at $((left + 45)), $((top + 45)), not at the picture's corner"
shot view-frame.png
xdotool key shift+Tab space  # SAVE
answer 'Save File'
answer 'Save File'
tr -d '\r' < big.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ' | grep -q "^\[Click\] 1=$left 2=$top 3=45 4=45 \$" ||
  fail "the box is not in big.dat: $(tr -d '\r' < big.dat | tr '\n' ' ')"
echo "the frame dragged to the corner of the fitted mascot and saved at $left, $top"
kill "$kirlo_pid" 2>/dev/null || true
kirlo_pid=""
echo "PASS"
