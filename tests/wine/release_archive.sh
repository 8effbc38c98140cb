#!/usr/bin/env bash
# The Windows release archive as a user gets it: packs the built tree as the release command
# does (cpack), checks the archive (check_release_archive.py: name, file list, the read-me's
# encoding and line ends, the notices, the version resource), unpacks it and starts the
# unpacked kirlo.exe under Wine on Xvfb, on an English system without any font set up for it,
# until its menu screen shows (checked on a screenshot); then "EXIT".
#
#   release_archive.sh BUILD-FOLDER VERSION
# KIRLO_SHOT_DIR, when set, receives the screenshot.
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/wine_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
archive="$work/out/kirlo-$version-windows-x64.zip"
[ -f "$archive" ] || fail "no $(basename "$archive"): $(ls "$work/out")"
python3 "$here/check_release_archive.py" "$archive" "$version" "$build/kirlo.exe" "$work/unpacked"

start_xvfb "$work"
wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w
cd "$work/unpacked/kirlo-$version-windows-x64"
wine kirlo.exe > "$work/kirlo.log" 2>&1 &
kirlo_pid=$!
for _ in $(seq 300); do
  if xdotool search --name '^Kirlo Menu$' > /dev/null 2>&1; then break; fi
  sleep 0.1
done
main="$(xdotool search --name '^Kirlo Menu$' | head -1)"
[ -n "$main" ] || fail "the unpacked kirlo.exe shows no window titled \"Kirlo Menu\""
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root "$work/menu.png"
convert "$work/menu.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/window.ppm"
read -r exit_x exit_y _ _ < <(python3 "$here/check_windows_menu_shot.py" "$work/window.ppm") || fail "screenshot check"
if [ -n "${KIRLO_SHOT_DIR:-}" ]; then
  mkdir -p "$KIRLO_SHOT_DIR"
  convert "$work/menu.png" -crop 400x380+0+0 +repage "$KIRLO_SHOT_DIR/release-menu.png"
fi
xdotool mousemove $((X + exit_x)) $((Y + exit_y)) click 1
for _ in $(seq 100); do kill -0 "$kirlo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kirlo_pid" 2>/dev/null && fail "kirlo.exe still runs after EXIT"
status=0
wait "$kirlo_pid" || status=$?
kirlo_pid=""
[ "$status" = 0 ] || fail "kirlo.exe ended with status $status"
echo "PASS: the unpacked kirlo.exe showed its menu screen and ended with EXIT"
