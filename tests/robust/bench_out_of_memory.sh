#!/usr/bin/env bash
# kirlo-bench out of memory: a picture whose making needs far more memory than the process
# may have ends with the window's error on stderr and exit status 4 (not a signal), the JSON
# line on stdout all the same, and the older mascot file of the same name untouched with no
# temporary file beside it.
#
#   bench_out_of_memory.sh PATH-TO-KIRLO-BENCH PATH-TO-KIRLO-BENCH-GEN
#
# The limit is the address space (ulimit -v) that a small picture needs, found by trying, and
# a little more: room for the program and the large picture's canvas, not for its outlines.
set -euo pipefail
bench="$1"
gen="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "bench_out_of_memory: $*" >&2; exit 1; }

"$gen" blobs 512 "$work/small.bmp" > /dev/null
"$gen" checker 2048 "$work/board.bmp" > /dev/null
mkdir "$work/small" "$work/board"

# The least limit, in steps of 16 MiB, under which the small picture is made and saved.
least=""
for ((mib = 32; mib <= 2048; mib += 16)); do
  rm -f "$work/small/"*
  if (ulimit -v $((mib * 1024)); "$bench" --no-lean "$work/small.bmp" "$work/small" > /dev/null 2>&1); then
    least=$mib
    break
  fi
done
[ -n "$least" ] || fail "the small picture is not made under any limit up to 2 GiB"

old=$'[para]\r\nnum=1\r\n0=2\r\n[rgn0]\r\n1=5\r\n2=5\r\n'
printf '%s' "$old" > "$work/board/board.dat"
status=0
(ulimit -v $(((least + 48) * 1024)); exec "$bench" --no-lean "$work/board.bmp" "$work/board") \
  > "$work/out.txt" 2> "$work/err.txt" || status=$?

[ "$status" = 4 ] || { cat "$work/err.txt" >&2; fail "exit status $status under $((least + 48)) MiB, not 4"; }
expected="kirlo-bench: メモリが足りなくなったため、処理を中止しました。 / 画像が複雑すぎます。設定ファイルは保存されていません。"
[ "$(cat "$work/err.txt")" = "$expected" ] || fail "stderr: $(cat "$work/err.txt")"
[ "$(wc -l < "$work/out.txt")" = 1 ] || fail "stdout is not one line"
grep -q '"saved":false' "$work/out.txt" || fail "stdout: $(cat "$work/out.txt")"
grep -q '"regions":0,' "$work/out.txt" || fail "the Region list was not emptied: $(cat "$work/out.txt")"
[ "$(cat "$work/board/board.dat")" = "$(printf '%s' "$old")" ] || fail "the older mascot file changed"
[ "$(ls -A "$work/board")" = "board.dat" ] || fail "left in the folder: $(ls -A "$work/board" | tr '\n' ' ')"
echo "exit status 4 under $((least + 48)) MiB (the small picture needs $least MiB)"
