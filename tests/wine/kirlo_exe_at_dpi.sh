#!/usr/bin/env bash
# Runs the Windows program kirlo.exe under Wine on Xvfb at a display scale of DPI dots per
# inch (the Wine prefix's LogPixels), as a user would: the window's drawing area is its
# 5790 x 5040 twips at that scale, the file list's names stand whole beside its scroll bar, a
# mascot made from the keyboard, and one corrected by clicks on the picture's pixels, are byte
# for byte the Linux build's, the description page shows, an action box dragged and sized at
# the scale is saved at its picture pixels, and "EXIT" ends the program.
#
#   kirlo_exe_at_dpi.sh PATH-TO-KIRLO.EXE PATH-TO-LINUX-KIRLO-BENCH DPI
# KIRLO_SHOT_DIR, when set, receives the screenshots (dpi-DPI-menu.png and the like).
set -euo pipefail
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
bench="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
dpi="$3"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
. "$here/wine_session.sh"
shot() {  # $1: the screenshot's name
  if [ -n "${KIRLO_SHOT_DIR:-}" ]; then
    mkdir -p "$KIRLO_SHOT_DIR"
    import -window root png:- | convert - -crop "$((WIDTH + 500))x$((HEIGHT + 200))+0+0" +repage \
      "$KIRLO_SHOT_DIR/dpi-$dpi-$1.png"
  fi
}
fail() { echo "FAIL at $dpi dpi: $*" >&2; shot failure 2>/dev/null || true; [ -f "$work/kirlo.log" ] && tail -20 "$work/kirlo.log" >&2; exit 1; }
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
px() { echo $(($1 * dpi / 1440)); }

if [ ! -x "$bench" ]; then echo "SKIP: no Linux kirlo-bench at $bench (bash scripts/build.sh makes it)"; exit 77; fi

start_xvfb "$work" 1600x1200

# The prefix at the scale, with the program's font names mapped to the IPA fonts.
wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n"MS UI Gothic"="IPAPGothic"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n' "$dpi"
  printf '[HKEY_CURRENT_CONFIG\\Software\\Fonts]\r\n"LogPixels"=dword:%08x\r\n' "$dpi"
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$work/settings.reg"
wine regedit /S "$work/settings.reg" > /dev/null 2>&1 || fail "regedit"
wineserver -w

# The launcher's folder: the program, the sample pictures and enough more for a scroll bar.
mkdir -p "$work/run" "$work/linux"
python3 "$root/samples/make_samples.py" "$work/run" > /dev/null
for n in 01 02 03 04 05 06 07 08 09; do cp "$work/run/ring.bmp" "$work/run/shape-$n.bmp"; done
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
area_w=$(px 5790)
area_h=$(px 5040)
bar=$((HEIGHT - area_h))
echo "window at $X0,$Y0 size ${WIDTH}x$HEIGHT (menu bar $bar, drawing area ${area_w}x$area_h)"
[ "$WIDTH" = "$area_w" ] || fail "client area $WIDTH wide, not $area_w"
[ "$bar" -gt 0 ] && [ "$bar" -lt $((area_h / 4)) ] || fail "drawing area ${WIDTH}x$((HEIGHT - bar)), not ${area_w}x$area_h"
window_ppm() { import -window root png:- | convert - -crop "${WIDTH}x${HEIGHT}+$X0+$Y0" +repage "$work/window.ppm"; }
sleep 1
window_ppm
read -r exit_x exit_y menu_x menu_y < <(python3 "$here/check_dpi_shot.py" menu "$work/window.ppm" "$dpi") ||
  fail "the menu bar"
shot menu
click() { xdotool mousemove $((X0 + $1)) $((Y0 + bar + $2)) click 1; }
# The centre of a place in twips (left, top, width, height).
click_twips() { click "$(px $(($1 + $3 / 2)))" "$(px $(($2 + $4 / 2)))"; }
answer() {
  local title="$1" keys="${2:-Return}" box
  wait_for 600 named "$title" || fail "no message box \"$title\""
  box="$(named "$title")"
  sleep 0.5
  [ -n "${3:-}" ] && shot "$3"
  # shellcheck disable=SC2086
  xdotool key $keys
  wait_for 300 bash -c "! xdotool search --name '^$title\$' | grep -qx '$box'" || fail "box \"$title\" still open"
  sleep 0.5
}

# Mascot making from the keyboard: the list, with nothing highlighted, shows its names whole.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab space
wait_for 100 named 'Mascot Make' || fail "mode 0 not entered from the keyboard"
sleep 0.7
xdotool key Tab  # the keys to RESET, so that no focus mark stands in the list
sleep 0.5
window_ppm
python3 "$here/check_dpi_shot.py" list "$work/window.ppm" "$dpi" || fail "the file list"
shot list
xdotool key shift+Tab Down Return  # back to the list; ghost.bmp, the first entry
answer Make
answer Make Return question
answer Make
answer 'Save File'
answer 'Save File'
[ -f ghost.dat ] || fail "no ghost.dat written"
"$bench" "$work/run/ghost.bmp" "$work/linux" > /dev/null
cmp ghost.dat "$work/linux/ghost.dat" || fail "ghost.dat differs from the Linux build's"
echo "ghost.dat: $(wc -c < ghost.dat) bytes, the same as the Linux build's"

# Once more with a correction: a click on each white eye, at its picture pixel on the screen
# at the scale, blackens it; the mascot is the Linux build's for the picture with those
# whites drawn in the figure's colour.
picture_click() { click $(($1 * dpi / 96 + dpi / 192)) $(($2 * dpi / 96 + dpi / 192)); }
surface_pixel() {
  import -window root png:- | convert - -crop "1x1+$((X0 + $1 * dpi / 96 + dpi / 192))+$((Y0 + bar + $2 * dpi / 96 + dpi / 192))" \
    -depth 8 txt:- | tail -1
}
xdotool key Return  # the highlighted ghost.bmp again
answer Make
answer Make 'Tab Return'  # いいえ: correct
answer Correct
for eye in 38 62; do
  picture_click $((eye + 6)) 42
  wait_for 50 bash -c "$(declare -f surface_pixel); X0=$X0 Y0=$Y0 bar=$bar dpi=$dpi; surface_pixel $((eye + 6)) 42 | grep -q '#000000'" ||
    fail "the eye at $eye is not black on the screen after the click"
done
shot correction
click_twips 3870 2880 1815 525  # 修正終了
answer Make
answer 'Save File'
answer 'Save File'
python3 - "$work/run/ghost.bmp" "$work/linux/ghost-eyes.bmp" <<'PY'
import math, sys
data = bytearray(open(sys.argv[1], "rb").read())
offset = int.from_bytes(data[10:14], "little")
width = int.from_bytes(data[18:22], "little")
height = int.from_bytes(data[22:26], "little")
stride = (width * 3 + 3) & ~3
for y in range(height):
    for x in range(width):
        at = offset + (height - 1 - y) * stride + 3 * x
        if data[at:at + 3] == b"\xff\xff\xff" and any(math.hypot(x - ex, y - 42) < 9 for ex in (38, 62)):
            data[at:at + 3] = bytes((220, 110, 150))
open(sys.argv[2], "wb").write(data)
PY
cp "$work/linux/ghost.dat" "$work/linux/ghost-eyes.dat"
"$bench" --no-lean "$work/linux/ghost-eyes.bmp" "$work/linux" > /dev/null
cmp ghost.dat "$work/linux/ghost-eyes.dat" || fail "the corrected ghost.dat differs from the Linux build's"
echo "corrected ghost.dat: $(wc -c < ghost.dat) bytes, the same as the Linux build's for the eyes drawn in"

# The description page, then mode 1 with the Time Box of the mascot just made.
xdotool mousemove $((X0 + menu_x)) $((Y0 + menu_y)) click 1
wait_for 100 named 'Kirlo Menu' || fail "\"Menu\" did not return to the menu screen"
sleep 0.3
click_twips 120 2640 3705 675
sleep 1
shot page
xdotool mousemove $((X0 + menu_x)) $((Y0 + menu_y)) click 1
sleep 0.5
click_twips 120 1140 3705 675
wait_for 100 named 'Click Position Set' || fail "mode 1 not entered"
sleep 0.5
xdotool key Down Return
sleep 1
click_twips $((3870 + 60)) $((2910 + 270)) 1665 315  # the Time Box
sleep 0.5
wait_for 50 bash -c "xdotool getwindowname $main | grep -q '^Click Position Set$'" || fail "the caption changed"
# The frame stands at its picture pixels (182, 234), its left edge black on the screen.
# A frame's edge: the first screen pixel of its picture pixel.
edge_pixel() {
  import -window root png:- | convert - -crop "1x1+$((X0 + $1 * dpi / 96))+$((Y0 + bar + $2 * dpi / 96))" -depth 8 txt:- |
    tail -1
}
edge_pixel 182 254 | grep -q '#000000' || fail "the frame is not drawn at its picture pixels"
shot frame
# Dragged by 10 and 6 picture pixels (15 and 9 screen pixels at 144 dots per inch): it
# follows the pointer, and SAVE stores its picture pixels.
steps=$((dpi / 48))
xdotool mousemove $((X0 + 202 * dpi / 96)) $((Y0 + bar + 254 * dpi / 96)) mousedown 1
sleep 0.2
for _ in $(seq "$steps"); do xdotool mousemove_relative -- 5 3; sleep 0.05; done
sleep 0.3
xdotool mouseup 1
wait_for 50 named '192   240   45   45' || fail "the dragged box's caption: $(xdotool getwindowname "$main")"
edge_pixel 192 260 | grep -q '#000000' || fail "the dragged frame is not drawn at its picture pixels"
xdotool key shift+Tab space  # SAVE stands before the frame in the Tab order
answer 'Save File'
answer 'Save File'
tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ' | grep -q '^\[Click\] 1=192 2=240 3=45 4=45 $' ||
  fail "the action box is not in ghost.dat: $(tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ')"
echo "action box dragged at the scale and saved: 192 240 45 45"
# Sized at its corner by 10 and 6 picture pixels: the press at its picture pixel (44, 44)
# inside the frame is in the corner zone at any scale.
xdotool mousemove $((X0 + 192 * dpi / 96 + 44 * dpi / 96)) $((Y0 + bar + 240 * dpi / 96 + 44 * dpi / 96)) mousedown 1
sleep 0.2
for _ in $(seq "$steps"); do xdotool mousemove_relative -- 5 3; sleep 0.05; done
sleep 0.3
xdotool mouseup 1
sleep 0.3
# Its right edge: the last screen pixel before picture pixel 192 + 55.
import -window root png:- | convert - -crop "1x1+$((X0 + 247 * dpi / 96 - 1))+$((Y0 + bar + 260 * dpi / 96))" -depth 8 txt:- |
  tail -1 | grep -q '#000000' || fail "the sized frame's right edge is not at its picture pixel"
xdotool key shift+Tab space
answer 'Save File'
answer 'Save File'
tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ' | grep -q '^\[Click\] 1=192 2=240 3=55 4=51 $' ||
  fail "the sized action box is not in ghost.dat: $(tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ')"
echo "action box sized at the scale and saved: 192 240 55 51"

xdotool mousemove $((X0 + exit_x)) $((Y0 + exit_y)) click 1
wait_for 100 bash -c "! kill -0 $kirlo_pid" || fail "kirlo.exe still runs after EXIT"
status=0
wait "$kirlo_pid" || status=$?
kirlo_pid=""
[ "$status" = 0 ] || fail "kirlo.exe ended with status $status"
echo "PASS at $dpi dpi"
