#!/usr/bin/env bash
# Generates the benchmark pictures (every kind at every size) into a temporary folder,
# makes a mascot of each with kirlo-bench and prints the results as a Markdown table,
# followed by the targets: the comparison with cv::findContours, the way in against
# QImageReader's decode, and the growth of the time per pixel.
#
#   bench/run.sh
#
# Settings (environment):
#   KIRLO_BUILD_DIR     build folder (default build); the two benchmark programs are built there
#   KIRLO_BENCH_KINDS   kinds to run (default: all of them, see kirlo-bench-gen)
#   KIRLO_BENCH_SIZES   sizes to run (default "1024 2048 4096 8192")
#   KIRLO_BENCH_LIMITS  largest size per kind, KIND:SIZE words (default "noise:2048 checker:2048
#                       blobs:4096 rings:4096 figure:4096 drawing:4096 gradient:4096"); the
#                       other kinds run every size
#   KIRLO_BENCH_REPEAT  rounds per picture; each time is the median of them (default 3)
#   KIRLO_BENCH_SEED    seed of the pictures (default 1)
#   KIRLO_BENCH_OTHER   another kirlo-bench (an older build, say) run on the same pictures in
#                       turns with this one, round by round; the table then gives its times,
#                       its own ratio to findContours, and whether its digests are the same
#   KIRLO_BENCH_TIMEOUT seconds a single run may take (default 600)
#   KIRLO_BENCH_PARTS   1: one more run per picture with --parts, and a table of where the
#                       time of each phase goes
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIRLO_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
kinds="${KIRLO_BENCH_KINDS:-blobs rings noise figure drawing gradient crings spiral hatch hcomb vcomb checker}"
sizes="${KIRLO_BENCH_SIZES:-1024 2048 4096 8192}"
limits="${KIRLO_BENCH_LIMITS:-noise:2048 checker:2048 blobs:4096 rings:4096 figure:4096 drawing:4096 gradient:4096}"
repeat="${KIRLO_BENCH_REPEAT:-3}"
seed="${KIRLO_BENCH_SEED:-1}"
other="${KIRLO_BENCH_OTHER:-}"
limit_s="${KIRLO_BENCH_TIMEOUT:-600}"
parts="${KIRLO_BENCH_PARTS:-0}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target kirlo-bench kirlo-bench-gen kirlo-bench-view > /dev/null \
  || { echo "run.sh: ベンチマークをビルドできません" >&2; exit 1; }
bench="$build/bench/scan/kirlo-bench"
gen="$build/bench/gen/kirlo-bench-gen"
view="$build/bench/view/kirlo-bench-view"
if [ -n "$other" ] && [ ! -x "$other" ]; then
  echo "run.sh: KIRLO_BENCH_OTHER が実行できません: $other" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
results="$work/results.jsonl"
: > "$results"

# The largest size a kind runs at.
largest() {
  local word
  for word in $limits; do
    if [ "${word%%:*}" = "$1" ]; then echo "${word#*:}"; return; fi
  done
  echo 99999
}

# run PROGRAM WHO KIND SIZE PICTURE: one making, its line appended to the results.
run() {
  local program="$1" who="$2" kind="$3" size="$4" picture="$5"
  # A fresh program folder each time, so that every save writes a new file.
  local folder="$work/out-$who-$kind-$size"
  rm -rf "$folder"
  mkdir "$folder"
  local status=0 line
  line="$(timeout "$limit_s" "$program" "$picture" "$folder" 2> "$work/stderr")" || status=$?
  if [ -z "$line" ]; then line='{}'; fi
  printf '{"who":"%s","kind":"%s","size":%s,"status":%s,"result":%s}\n' \
    "$who" "$kind" "$size" "$status" "$line" >> "$results"
  if [ "$status" -ne 0 ]; then sed "s/^/  [$who $kind $size] /" "$work/stderr" >&2; fi
  rm -rf "$folder"
}

for kind in $kinds; do
  top="$(largest "$kind")"
  for size in $sizes; do
    if [ "$size" -gt "$top" ]; then continue; fi
    picture="$work/$kind-$size.bmp"
    "$gen" "$kind" "$size" "$picture" "$seed"
    # Rounds in turns: this build, then the other, so that both see the same machine.
    for ((round = 1; round <= repeat; round++)); do
      run "$bench" this "$kind" "$size" "$picture"
      if [ -n "$other" ]; then run "$other" other "$kind" "$size" "$picture"; fi
    done
    if [ "$parts" = 1 ]; then
      folder="$work/out-$kind-$size-parts"
      mkdir "$folder"
      line="$(timeout "$limit_s" "$bench" --parts "$picture" "$folder" 2> /dev/null)" || true
      if [ -n "$line" ]; then
        printf '{"kind":"%s","size":%s,"parts":%s}\n' "$kind" "$size" "$line" >> "$work/parts.jsonl"
      fi
      rm -rf "$folder"
    fi
    # The window's repaint of the fitted view against a plain read of the canvas, at 4096²
    # and 8192² (kirlo-bench-view times both in turns itself).
    if [ "$size" -ge 4096 ]; then
      timeout "$limit_s" "$view" "$picture" 2> /dev/null | while read -r line; do
        printf '{"kind":"%s","size":%s,"view":%s}\n' "$kind" "$size" "$line" >> "$work/view.jsonl"
      done || true
    fi
    rm -f "$picture"
  done
done

python3 - "$results" "$work/parts.jsonl" "$work/view.jsonl" <<'PY'
import json, os, sys

TIMES = ("decode_ms", "load_ms", "qt_decode_ms", "check_ms", "scan_ms", "save_ms", "cv_ms")
runs = {}
for text in open(sys.argv[1]):
    entry = json.loads(text)
    runs.setdefault((entry["who"], entry["kind"], entry["size"]), []).append(
        dict(entry["result"], status=entry["status"]))

def median(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2

# Per picture and program: the median of every time over the rounds (check + scan taken as
# one sum per round), the largest peak, the worst status, the digests of the first round and
# whether every round gave the same ones.
rows = {}
for key, rs in runs.items():
    r = dict(rs[0])
    for f in TIMES:
        r[f] = median([x.get(f) for x in rs])
    sums = [x["check_ms"] + x["scan_ms"] for x in rs if x.get("check_ms") is not None and x.get("scan_ms") is not None]
    r["work_ms"] = median(sums)
    ratios = [(x["check_ms"] + x["scan_ms"]) / x["cv_ms"] for x in rs
              if x.get("check_ms") is not None and x.get("scan_ms") is not None and x.get("cv_ms")]
    r["ratio"] = median(ratios)
    ins = [(x["decode_ms"] + x["load_ms"]) / x["qt_decode_ms"] for x in rs
           if x.get("decode_ms") is not None and x.get("load_ms") is not None and x.get("qt_decode_ms")]
    r["in_ratio"] = median(ins)
    peaks = [x.get("peak_rss_mib") for x in rs if x.get("peak_rss_mib") is not None]
    r["peak_rss_mib"] = max(peaks) if peaks else None
    r["status"] = max(x["status"] for x in rs)
    r["stable"] = all(x.get("canvas_fnv") == r.get("canvas_fnv") and x.get("file_fnv") == r.get("file_fnv") for x in rs)
    r["rounds"] = len(rs)
    rows[key] = r

def fmt(v, digits=1):
    if v is None:
        return "–"
    if isinstance(v, int):
        return str(v)
    return f"{v:.{digits}f}"

pictures = []
for who, kind, size in rows:
    if (kind, size) not in pictures:
        pictures.append((kind, size))
kinds = []
for kind, _ in pictures:
    if kind not in kinds:
        kinds.append(kind)

def get(kind, size, who="this"):
    return rows.get((who, kind, size))

have_other = any(who == "other" for who, _, _ in rows)
print("| kind | size | regions | vertices | decode ms | load ms | Qt decode ms | in / Qt | check ms | scan ms | save ms | peak MiB | cv ms | ratio |"
      + (" other check+scan ms | other ratio | other / this | same digests |" if have_other else ""))
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---:|---:|---|" if have_other else ""))
for kind, size in pictures:
    r = get(kind, size)
    if r is None:
        continue
    note = "" if r["status"] == 0 else f" (status {r['status']})"
    line = (f"| {kind}{note} | {size}² | {fmt(r.get('regions'))} | {fmt(r.get('vertices'))} | "
            f"{fmt(r.get('decode_ms'))} | {fmt(r.get('load_ms'))} | {fmt(r.get('qt_decode_ms'))} | {fmt(r.get('in_ratio'), 2)} | "
            f"{fmt(r.get('check_ms'))} | {fmt(r.get('scan_ms'))} | {fmt(r.get('save_ms'))} | "
            f"{fmt(r.get('peak_rss_mib'), 0)} | {fmt(r.get('cv_ms'))} | {fmt(r.get('ratio'), 2)} |")
    if have_other:
        o = get(kind, size, "other")
        if o is None:
            line += " – | – | – | – |"
        else:
            speed = o["work_ms"] / r["work_ms"] if o.get("work_ms") and r.get("work_ms") else None
            same = (o.get("canvas_fnv") == r.get("canvas_fnv") and o.get("file_fnv") == r.get("file_fnv")
                    and o.get("regions") == r.get("regions") and o.get("vertices") == r.get("vertices"))
            line += f" {fmt(o.get('work_ms'))} | {fmt(o.get('ratio'), 2)} | {fmt(speed, 2)} | {'yes' if same else 'NO'} |"
    if not r["stable"]:
        line += " (digests differ between rounds)"
    print(line)

def verdict(ok):
    return "–" if ok is None else ("ok" if ok else "MISSED")

print()
print("| target | measured | limit | |")
print("|---|---:|---:|---|")
for kind in kinds:
    for size in (2048, 4096, 8192):
        r = get(kind, size)
        if not r or r.get("ratio") is None:
            continue
        limit = 1.0
        q = r["ratio"]
        print(f"| {kind}: (check + scan) / findContours at {size}² | {q:.2f} | {limit:.2f} | {verdict(q <= limit)} |")
for kind in kinds:
    for size in (2048, 4096, 8192):
        r = get(kind, size)
        if r and r.get("in_ratio") is not None:
            q = r["in_ratio"]
            print(f"| {kind}: (decode + load) / QImageReader at {size}² | {q:.2f} | 1.50 | {verdict(q <= 1.5)} |")
# Growth: the time per pixel of check + scan at the largest size against 1024² (crings grow
# with their nesting and are shown without a limit).
for kind in kinds:
    small = get(kind, 1024)
    sizes_run = sorted(size for k, size in pictures if k == kind and size > 1024)
    if not small or not small.get("work_ms") or not sizes_run:
        continue
    large_size = sizes_run[-1]
    large = get(kind, large_size)
    if not large or large.get("work_ms") is None:
        continue
    g = (large["work_ms"] / large_size ** 2) / (small["work_ms"] / 1024 ** 2)
    limit = "–" if kind == "crings" else "1.5×"
    ok = None if kind == "crings" else g <= 1.5
    print(f"| {kind}: time per pixel {large_size}² / 1024² | {g:.2f}× | {limit} | {verdict(ok)} |")
for kind in kinds:
    for size in (2048, 4096, 8192):
        r = get(kind, size)
        if r and r.get("peak_rss_mib") is not None and kind in ("checker", "vcomb"):
            print(f"| {kind}: peak memory at {size}² | {r['peak_rss_mib']:.0f} MiB | | |")

# The save against the lean writer (kirlo-bench's own comparison): into a new file and over the
# file it made, with the other build's ratios beside them.
if any(get(kind, size) and get(kind, size).get("save_ratio") is not None for kind, size in pictures):
    print()
    print("| kind | size | lean ms | save ms | save / lean | lean over ms | over ms | over / lean |"
          + (" other save / lean | other over / lean |" if have_other else ""))
    print("|---|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---:|" if have_other else ""))
    def save_median(who, kind, size, field):
        return median([x.get(field) for x in runs.get((who, kind, size), [])])
    for kind, size in pictures:
        if get(kind, size) is None:
            continue
        cells = [save_median("this", kind, size, f) for f in
                 ("lean_ms", "resave_ms", "save_ratio", "lean_overwrite_ms", "overwrite_ms", "overwrite_ratio")]
        line = (f"| {kind} | {size}² | {fmt(cells[0])} | {fmt(cells[1])} | {fmt(cells[2], 2)} | "
                f"{fmt(cells[3])} | {fmt(cells[4])} | {fmt(cells[5], 2)} |")
        if have_other:
            line += (f" {fmt(save_median('other', kind, size, 'save_ratio'), 2)} |"
                     f" {fmt(save_median('other', kind, size, 'overwrite_ratio'), 2)} |")
        print(line)
    print()
    print("| target | measured | limit | |")
    print("|---|---:|---:|---|")
    for kind, size in pictures:
        for field, what in (("save_ratio", "save into a new file"), ("overwrite_ratio", "save over the file")):
            q = save_median("this", kind, size, field)
            if q is not None:
                print(f"| {kind}: {what} / lean writer at {size}² | {q:.2f} | 1.50 | {verdict(q <= 1.5)} |")

if os.path.exists(sys.argv[2]):
    print()
    print("| kind | size | recolour | border fill | scan reads | inversions | walks + traces | doc writes | doc bytes | file write | doc freed |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for text in open(sys.argv[2]):
        e = json.loads(text)
        p = e["parts"]
        cells = [fmt(p.get(f)) for f in ("check_recolour_ms", "check_fill_ms", "scan_read_ms", "scan_invert_ms",
                                          "scan_walk_trace_ms", "save_set_ms", "save_bytes_ms", "save_write_ms",
                                          "save_free_ms")]
        print(f"| {e['kind']} | {e['size']}² | " + " | ".join(cells) + " |")

if os.path.exists(sys.argv[3]):
    print()
    print("Repaint of the fitted view (the whole surface) against one plain read of the canvas's storage,")
    print("medians of 15 rounds in turns; zoom = one step up from fit, pan = one notch of the wheel there.")
    print()
    print("| kind | size | at | storage | read ms | fit ms | fit / read | zoom / read | pan / read | limit | |")
    print("|---|---:|---|---|---:|---:|---:|---:|---:|---:|---|")
    for text in open(sys.argv[3]):
        e = json.loads(text)
        v = e["view"]
        storage = "bytes" if v["indexed"] else ("colour rows" if v.get("rows") else "colours")
        worst = max(v["fit_ratio"], v["zoom_ratio"], v["pan_ratio"])
        print(f"| {e['kind']} | {e['size']}² | {v['at']} | {storage} | {v['read_ms']:.2f} | {v['fit_ms']:.2f} | "
              f"{v['fit_ratio']:.2f} | {v['zoom_ratio']:.2f} | {v['pan_ratio']:.2f} | 2.00 | {verdict(worst <= 2.0)} |")
PY
