#!/usr/bin/env bash
# Asset scan benchmark: cold scan against vipsthumbnail over the same files
# (all cores), warm scan of 10,000 cached files, peak memory of the cold scan.
# Needs libvips-tools for the anchor. Usage: bench/assets/run.sh [work-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
work=${1:-/tmp/brindlex-asset-bench}
cmake --build build --target bench_assets >/dev/null
bin=build/bench_assets
[[ -f $work/.generated ]] || { echo "generating the corpus in $work"; "$bin" generate "$work"; touch "$work/.generated"; }
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cache=$TMPDIR/brindlex-thumb-cache
du -sh "$work/cold" "$work/warm" | sed 's/^/corpus /'
# Both read the files once beforehand, so both start from the page cache.
cat "$work"/cold/*/* > /dev/null

for run in 1 2 3; do
  rm -rf "$cache"
  echo "cold scan $run: $("$bin" scan "$work/cold")"
  out=$work/vips-out; rm -rf "$out"; mkdir -p "$out"
  start=$(date +%s.%N)
  # The same WebP effort as ours (src/imaging/webp.cpp: lossless, method 0, quality 0), one
  # thread per process and one process per core.
  find "$work/cold" -type f -print0 |
    VIPS_CONCURRENCY=1 xargs -0 -P "$(nproc)" -n 4 vipsthumbnail --size 240x -o "$out/%s.webp[lossless,effort=0,Q=0]"
  end=$(date +%s.%N)
  echo "vipsthumbnail lossless WebP, effort 0 $run: seconds $(echo "$end - $start" | bc) files $(ls "$out" | wc -l)"
  rm -rf "$out"; mkdir -p "$out"
  start=$(date +%s.%N)
  find "$work/cold" -type f -print0 | xargs -0 -P "$(nproc)" -n 4 vipsthumbnail --size 240x -o "$out/%s.jpg"
  end=$(date +%s.%N)
  echo "vipsthumbnail default JPEG $run: seconds $(echo "$end - $start" | bc) files $(ls "$out" | wc -l)"
done

rm -rf "$cache"
"$bin" scan "$work/warm" > /dev/null  # fills the cache
for run in 1 2 3; do echo "warm scan $run: $("$bin" scan "$work/warm")"; done
