# Sourced by the scripts that run kirlo.exe under Wine on Xvfb (after `here` is set): a work
# folder of the run's own, a Wine prefix in it, and a cleanup at exit that ends the program
# (its process id in kirlo_pid), the Wine server and Xvfb and removes the folder. The system
# is English (LC_ALL=C.UTF-8): every Japanese text on screen is the program's own doing.
work="$(mktemp -d)"
. "$here/../xvfb/xvfb_server.sh"
kirlo_pid=""
export LC_ALL=C.UTF-8
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  if [ -n "$kirlo_pid" ] && kill -0 "$kirlo_pid" 2>/dev/null; then kill "$kirlo_pid" 2>/dev/null || true; fi
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
