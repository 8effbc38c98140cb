#!/usr/bin/env bash
# Installs what is missing, builds Kirlo and starts it in the working folder run/, which holds
# the sample pictures and a copy of the program (so mascot files and qvt.ini land there).
#
#   bash scripts/run.sh
#
# Without a display: xvfb-run -s "-screen 0 1024x768x24" bash scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${KIRLO_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

bash scripts/setup.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target kirlo

# The working folder: samples that are not there yet (a picture the user changed is kept)
# and the program itself.
run="$root/run"
mkdir -p "$run"
fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT
python3 samples/make_samples.py "$fresh"
for picture in "$fresh"/*.bmp; do
  [ -e "$run/$(basename "$picture")" ] || cp "$picture" "$run/"
done
cp -f "$build/app/kirlo" "$run/kirlo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kirlo needs a display and none is available; to start it under Xvfb: xvfb-run -s \"-screen 0 1024x768x24\" bash scripts/run.sh" >&2
  exit 2
fi
cd "$run"
"$run/kirlo"
