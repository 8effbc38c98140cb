#!/usr/bin/env bash
# Generates the benchmark pictures (every kind at every size) into a temporary folder,
# makes a mascot of each with kirlo-bench and prints the results as a Markdown table,
# followed by the growth ratios and the comparison with cv::findContours.
#
#   bench/run.sh
#
# Settings (environment):
#   KIRLO_BUILD_DIR     build folder (default build); the two benchmark programs are built there
#   KIRLO_BENCH_KINDS   kinds to run (default "blobs rings noise figure")
#   KIRLO_BENCH_SIZES   sizes to run (default "512 1024 2048 4096")
#   KIRLO_BENCH_REPEAT  runs per picture; each time is the fastest of them (default 1)
#   KIRLO_BENCH_SEED    seed of the pictures (default 1)
#   KIRLO_BENCH_PARTS   1: one more run per picture with --parts, and a table of where the
#                       time of each phase goes
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIRLO_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
kinds="${KIRLO_BENCH_KINDS:-blobs rings noise figure}"
sizes="${KIRLO_BENCH_SIZES:-512 1024 2048 4096}"
repeat="${KIRLO_BENCH_REPEAT:-1}"
seed="${KIRLO_BENCH_SEED:-1}"
parts="${KIRLO_BENCH_PARTS:-0}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target kirlo-bench kirlo-bench-gen > /dev/null \
  || { echo "run.sh: ベンチマークをビルドできません" >&2; exit 1; }
bench="$build/bench/scan/kirlo-bench"
gen="$build/bench/gen/kirlo-bench-gen"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
results="$work/results.jsonl"
: > "$results"

for kind in $kinds; do
  for size in $sizes; do
    picture="$work/$kind-$size.bmp"
    "$gen" "$kind" "$size" "$picture" "$seed"
    for ((run = 1; run <= repeat; run++)); do
      # A fresh program folder each time, so that every save writes a new file.
      folder="$work/out-$kind-$size-$run"
      mkdir "$folder"
      status=0
      line="$("$bench" "$picture" "$folder" 2> "$work/stderr")" || status=$?
      if [ -z "$line" ]; then line='{}'; fi
      printf '{"kind":"%s","size":%s,"status":%s,"result":%s}\n' "$kind" "$size" "$status" "$line" >> "$results"
      if [ "$status" -ne 0 ]; then sed 's/^/  /' "$work/stderr" >&2; fi
      rm -rf "$folder"
    done
    if [ "$parts" = 1 ]; then
      folder="$work/out-$kind-$size-parts"
      mkdir "$folder"
      line="$("$bench" --parts "$picture" "$folder" 2> /dev/null)" || true
      if [ -n "$line" ]; then
        printf '{"kind":"%s","size":%s,"parts":%s}\n' "$kind" "$size" "$line" >> "$work/parts.jsonl"
      fi
      rm -rf "$folder"
    fi
    rm -f "$picture"
  done
done

python3 - "$results" "$work/parts.jsonl" <<'PY'
import json, os, sys

rows = {}
for text in open(sys.argv[1]):
    entry = json.loads(text)
    key = (entry["kind"], entry["size"])
    r = dict(entry["result"], status=entry["status"])
    old = rows.get(key)
    if old is None:
        rows[key] = r
        continue
    # Fastest of the runs for each time, largest peak.
    for f in ("decode_ms", "check_ms", "scan_ms", "save_ms", "cv_ms"):
        if r.get(f) is not None and (old.get(f) is None or r[f] < old[f]):
            old[f] = r[f]
    if r.get("peak_rss_mib") is not None:
        old["peak_rss_mib"] = max(old.get("peak_rss_mib") or 0, r["peak_rss_mib"])
    old["status"] = max(old["status"], r["status"])

def ratio(r):
    if r.get("check_ms") is None or r.get("scan_ms") is None or not r.get("cv_ms"):
        return None
    return (r["check_ms"] + r["scan_ms"]) / r["cv_ms"]

def total(r):
    parts = [r.get(f) for f in ("check_ms", "scan_ms", "save_ms")]
    return None if any(p is None for p in parts) else sum(parts)

def fmt(v, digits=1):
    if v is None:
        return "–"
    if isinstance(v, int):
        return str(v)
    return f"{v:.{digits}f}"

kinds = []
for kind, _ in rows:
    if kind not in kinds:
        kinds.append(kind)

print("| kind | size | regions | vertices | check ms | scan ms | save ms | peak MiB | cv ms | ratio |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for (kind, size), r in rows.items():
    note = "" if r["status"] == 0 else f" (status {r['status']})"
    print(f"| {kind}{note} | {size}² | {fmt(r.get('regions'))} | {fmt(r.get('vertices'))} | "
          f"{fmt(r.get('check_ms'))} | {fmt(r.get('scan_ms'))} | {fmt(r.get('save_ms'))} | "
          f"{fmt(r.get('peak_rss_mib'), 0)} | {fmt(r.get('cv_ms'))} | {fmt(ratio(r), 2)} |")

def get(kind, size):
    return rows.get((kind, size))

def verdict(ok):
    return "–" if ok is None else ("ok" if ok else "MISSED")

print()
print("| target | measured | limit | |")
print("|---|---:|---:|---|")
for kind in ("blobs", "rings", "figure"):
    small, large = get(kind, 1024), get(kind, 4096)
    if small and large and total(small) and total(large) is not None:
        g = total(large) / total(small)
        print(f"| {kind}: time 4096² / 1024² | {g:.1f}× | 20× | {verdict(g <= 20)} |")
    if large and large.get("peak_rss_mib") is not None:
        p = large["peak_rss_mib"]
        print(f"| {kind}: peak memory at 4096² | {p:.0f} MiB | 300 MiB | {verdict(p < 300)} |")
small, mid, large = get("noise", 1024), get("noise", 2048), get("noise", 4096)
if small and mid and total(small) and total(mid) is not None:
    g = total(mid) / total(small)
    print(f"| noise: time 2048² / 1024² | {g:.1f}× | 5× | {verdict(g <= 5)} |")
if large and large.get("peak_rss_mib") is not None:
    p = large["peak_rss_mib"]
    print(f"| noise: peak memory at 4096² | {p:.0f} MiB | 2048 MiB | {verdict(p < 2048 and large['status'] == 0)} |")
# Saving: the time for the larger picture against the time for the smaller one, allowed to
# grow 1.25 times as fast as the number of vertices (5× for 4× the vertices).
for kind in kinds:
    for a, b in ((1024, 2048), (2048, 4096)):
        ra, rb = get(kind, a), get(kind, b)
        if not (ra and rb) or not ra.get("save_ms") or rb.get("save_ms") is None or not ra.get("vertices"):
            continue
        v = rb["vertices"] / ra["vertices"]
        s = rb["save_ms"] / ra["save_ms"]
        print(f"| {kind}: save {b}² / {a}² ({v:.1f}× vertices) | {s:.1f}× | {1.25 * v:.1f}× | {verdict(s <= 1.25 * v)} |")
for kind in kinds:
    size = 2048 if kind == "noise" else 4096
    r = get(kind, size)
    if r and ratio(r) is not None:
        q = ratio(r)
        print(f"| {kind}: (check + scan) / findContours at {size}² | {q:.2f} | 1.00 | {verdict(q <= 1.0)} |")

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
PY
