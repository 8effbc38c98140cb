#!/usr/bin/env bash
# Runs the Windows program kirlo.exe under Wine on Xvfb, in a Wine prefix of its own, as a
# user would: checks the menu screen on a screenshot (four buttons, Japanese glyphs), makes
# a mascot from a sample picture answering every message box from the keyboard, compares
# the mascot file byte for byte with what the Linux build writes for the same picture, makes
# it again with a correction by clicks on the canvas (compared likewise), moves and saves an
# action box by dragging it and by the keyboard, and ends the program with "EXIT" (status 0).
#
#   kirlo_exe_under_wine.sh PATH-TO-KIRLO.EXE PATH-TO-LINUX-KIRLO-BENCH
# KIRLO_SHOT_DIR, when set, receives the screenshots (menu, question).
set -euo pipefail
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
bench="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
. "$here/wine_session.sh"
fail() { echo "FAIL: $*" >&2; [ -n "${KIRLO_SHOT_DIR:-}" ] && [ -n "${DISPLAY:-}" ] && import -window root "$KIRLO_SHOT_DIR/failure.png" 2>/dev/null; [ -f "$work/kirlo.log" ] && tail -20 "$work/kirlo.log" >&2; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Without the Linux build there is nothing to compare with: skipped (status 77), not passed.
if [ ! -x "$bench" ]; then echo "SKIP: no Linux kirlo-bench at $bench (bash scripts/build.sh makes it)"; exit 77; fi

start_xvfb "$work"

# The prefix, with the program's font names mapped to the IPA fonts (and the font that
# Wine's own dialogs link to for Japanese), as a Japanese system has them.
wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n"MS UI Gothic"="IPAPGothic"\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$work/fonts.reg"
wine regedit /S "$work/fonts.reg" > /dev/null 2>&1 || fail "regedit"
wineserver -w

# The launcher's folder: the program and the sample pictures.
mkdir -p "$work/run" "$work/linux"
python3 "$root/samples/make_samples.py" "$work/run" > /dev/null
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
echo "window $main at $X0,$Y0 size ${WIDTH}x$HEIGHT (menu bar and client area)"
bar=$((HEIGHT - 336))
[ "$WIDTH" = 386 ] || fail "client area $WIDTH wide, not 386"

sleep 1
import -window root "$work/menu.png"
convert "$work/menu.png" -crop "${WIDTH}x${HEIGHT}+$X0+$Y0" +repage "$work/window.ppm"
read -r exit_x exit_y menu_x menu_y < <(python3 "$here/check_windows_menu_shot.py" "$work/window.ppm") ||
  fail "screenshot check"
if [ -n "${KIRLO_SHOT_DIR:-}" ]; then
  mkdir -p "$KIRLO_SHOT_DIR"
  convert "$work/menu.png" -crop 760x420+0+0 +repage "$KIRLO_SHOT_DIR/windows-menu.png"
fi

# A point of the drawing area (surface pixels) on the screen.
click() { xdotool mousemove $((X0 + $1)) $((Y0 + bar + $2)) click 1; }

# Answers the next message box titled $1, once it is there, with the keys $2 (Enter, its
# default button はい or OK, when not given; "Tab Return" is いいえ), and waits until it has
# gone. $3 names a screenshot of it.
answer() {
  local title="$1" keys="${2:-Return}" box shot="${3:-}"
  wait_for 600 named "$title" || fail "no message box \"$title\""
  box="$(named "$title")"
  sleep 0.5
  # The box leaves the drawing area free (the screen has room beside the window).
  eval "$(xdotool getwindowgeometry --shell "$box")"
  if [ "$X" -lt $((X0 + 386)) ] && [ $((X + WIDTH)) -gt "$X0" ] && [ "$Y" -lt $((Y0 + bar + 336)) ] &&
     [ $((Y + HEIGHT)) -gt $((Y0 + bar)) ]; then
    fail "box \"$title\" at $X,$Y ${WIDTH}x$HEIGHT covers the drawing area"
  fi
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
    fail "box \"$title\" at $X,$Y ${WIDTH}x$HEIGHT is not wholly on the screen"
  if [ -n "$shot" ] && [ -n "${KIRLO_SHOT_DIR:-}" ]; then
    import -window root "$work/box.png"
    convert "$work/box.png" -crop 760x420+0+0 +repage "$KIRLO_SHOT_DIR/$shot"
  fi
  # shellcheck disable=SC2086
  xdotool key $keys
  wait_for 300 bash -c "! xdotool search --name '^$title\$' | grep -qx '$box'" || fail "box \"$title\" still open"
  sleep 0.5  # the window takes the input again
}

# The first row of the file list: the share of its pixels that are white (a highlighted row
# is in the highlight colour but for its text).
row_white() {
  import -window root png:- | convert - -crop "100x8+$((X0 + 262))+$((Y0 + bar + 27))" +repage \
    -fill black +opaque white -format '%[fx:mean]' info:
}
highlighted() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.5 else 1)" "$(row_white)"; }

# Mascot making: the first picture in the list is ghost.bmp, started from the keyboard (the
# list has the keys once the mode is entered; the first arrow highlights the first entry,
# Enter runs it); every question answered Yes.
# The keys go to the window (no window manager gives it the focus); Tab from the bare
# window reaches the first menu button, Space presses it.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab space
wait_for 100 named 'Mascot Make' || fail "mode 0 not entered from the keyboard"
sleep 0.5
highlighted && fail "an entry of the fresh list is highlighted"
xdotool key Down
sleep 0.3
highlighted || fail "Down did not highlight the first entry"
[ "$(xdotool getwindowname "$main")" = 'Mascot Make' ] || fail "an arrow key started something"
xdotool key Return
answer Make                      # the first step
answer Make Return windows-question.png  # the three-way question over the reduced picture
answer Make                      # save?
answer 'Save File'               # a new mascot file
answer 'Save File'               # saved
[ -f ghost.dat ] || fail "no ghost.dat written"
"$bench" "$work/run/ghost.bmp" "$work/linux" > /dev/null
cmp ghost.dat "$work/linux/ghost.dat" || fail "ghost.dat differs from the Linux build's"
echo "ghost.dat: $(wc -c < ghost.dat) bytes, the same as the Linux build's"

# Once more with a correction: its white eyes belong to the figure. A click on each eye's
# white blackens it; the mascot must be the one the Linux build makes from the picture with
# those whites drawn in the figure's colour.
surface_pixel() {
  import -window root png:- | convert - -crop "1x1+$((X0 + $1))+$((Y0 + bar + $2))" -depth 8 txt:- | tail -1
}
click $((258 + 40)) $((24 + 8))
answer Make
answer Make 'Tab Return'  # いいえ: correct
answer Correct
for eye in 38 62; do
  click $((eye + 6)) 42
  wait_for 50 bash -c "$(declare -f surface_pixel); X0=$X0 Y0=$Y0 bar=$bar; surface_pixel $((eye + 6)) 42 | grep -q '#000000'" ||
    fail "the eye at $eye is not black on the screen after the click"
done
click $((258 + 60)) $((192 + 17))  # 修正終了
answer Make       # save?
answer 'Save File'  # the file exists: overwrite?
answer 'Save File'  # saved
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
# Saved over the first mascot file, as on Windows: keys of the old file that the new one does
# not set stay (a profile write removes nothing).
cp "$work/linux/ghost.dat" "$work/linux/ghost-eyes.dat"
"$bench" --no-lean "$work/linux/ghost-eyes.bmp" "$work/linux" > /dev/null  # saved once, over the old file
if ! cmp ghost.dat "$work/linux/ghost-eyes.dat"; then
  if [ -n "${KIRLO_SHOT_DIR:-}" ]; then cp ghost.dat "$KIRLO_SHOT_DIR/ghost-win.dat"; cp "$work/linux/ghost-eyes."* "$KIRLO_SHOT_DIR/"; fi
  fail "the corrected ghost.dat differs from the Linux build's"
fi
echo "corrected ghost.dat: $(wc -c < ghost.dat) bytes, the same as the Linux build's for the eyes drawn in"

# Double-click positions: the mascot file, the Time Box, dragged 10 right and 5 down, saved.
xdotool mousemove $((X0 + menu_x)) $((Y0 + menu_y)) click 1
wait_for 100 named "Kirlo Menu" || fail "\"Menu\" at $menu_x,$menu_y did not return to the menu screen: $(xdotool getwindowname "$main")"
sleep 0.3
click $((8 + 123)) $((76 + 22))
wait_for 100 named 'Click Position Set' || fail "mode 1 not entered"
sleep 0.5
xdotool key Down Return  # the mascot file, from the keyboard
sleep 1
click $((262 + 55)) $((212 + 10))  # the Time Box: the frame has the keys
sleep 0.5
xdotool mousemove $((X0 + 182 + 20)) $((Y0 + bar + 234 + 20)) mousedown 1
sleep 0.2
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 2 1; sleep 0.05; done
sleep 0.3
xdotool mouseup 1
wait_for 50 named '192   239   45   45' || fail "the dragged box's caption: $(xdotool getwindowname "$main")"
# Then by keys: one pixel higher, 45 pixels narrower (stopped at 3), two right and one down.
xdotool key shift+Down
xdotool key --delay 20 --repeat 45 shift+Left
xdotool key --delay 50 Right Right Down
wait_for 50 named '194   240   3   46' || fail "the box after the keys: $(xdotool getwindowname "$main")"
sleep 0.3
if [ -n "${KIRLO_SHOT_DIR:-}" ]; then
  import -window root "$work/keys.png"
  convert "$work/keys.png" -crop 760x420+0+0 +repage "$KIRLO_SHOT_DIR/windows-frame-keys.png"
fi
# The frame drawn at its new place: its left edge is black on the screen.
surface_pixel 194 $((240 + 20)) | grep -q '#000000' || fail "the frame is not drawn at 194,240"
xdotool key shift+Tab space  # SAVE stands before the frame in the Tab order
answer 'Save File'  # save the box?
answer 'Save File'  # saved
tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ' | grep -q '^\[Click\] 1=194 2=240 3=3 4=46 $' ||
  fail "the action box is not in ghost.dat: $(tr -d '\r' < ghost.dat | grep -A4 -x '\[Click\]' | tr '\n' ' ')"
echo "action box saved: 194 240 3 46 (dragged, then moved and sized by keys)"

# Entering another mode shows a fresh list, though it holds the same names.
highlighted || fail "the chosen mascot file is not highlighted in mode 1"
xdotool mousemove $((X0 + menu_x)) $((Y0 + menu_y)) click 1
wait_for 100 named "Kirlo Menu" || fail "no menu screen after mode 1"
sleep 0.3
click $((8 + 123)) $((126 + 22))
wait_for 100 named 'Mascot Select' || fail "mode 2 not entered"
sleep 0.5
highlighted && fail "the mascot file chosen in mode 1 is still highlighted in mode 2"

# "EXIT" ends the program at once, with status 0.
xdotool mousemove $((X0 + exit_x)) $((Y0 + exit_y)) click 1
wait_for 100 bash -c "! kill -0 $kirlo_pid" || fail "kirlo.exe still runs after EXIT"
status=0
wait "$kirlo_pid" || status=$?
kirlo_pid=""
[ "$status" = 0 ] || fail "kirlo.exe ended with status $status"
echo "PASS"
