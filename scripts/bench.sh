#!/usr/bin/env bash
# Benchmark: the removal pass of Uninstall.exe against the bare file calls (baseline.exe), side by
# side in one run, in the build's Wine prefix, on identical staged trees; then the cost per logged
# line at two log lengths (the log writable, and its name held by a folder), the peak working set
# with and without a large series, the window's worst answer time, both deletion roads against the
# loops they are held to, the plan ("/PLAN") beside each road's removal, a silent run against the
# interactive run's pass, and the whole removal against NSIS's "RMDir /r" (Debian's nsis: makensis
# builds it for the staged tree).
#
#   bash scripts/bench.sh [FILES [ROUNDS [SMALL_LOG LARGE_LOG]]]     defaults: 20000 5 1000 8000
#   bash scripts/bench.sh --smoke  every step once at a tiny size, on the build as it stands (no setup,
#                                  no build: scripts/test.sh runs it after its own): proves that each
#                                  step runs and gives its figures, and shows none of them, as at that
#                                  size they mean nothing
#   ANSWER_FILES="20000 100000"    the sizes of the one folder whose purge the answer probe watches
#   ANSWER_ERRORS="100000"         the undeletable files whose error list the answer probe watches fill
#   MEMORY_FILES=100000            the size of the one folder whose purge the memory figure measures
#                                  (for the pass and for the baseline)
#   NSIS_FILES="2000 20000"        the tree sizes at which the whole removal is held to NSIS's
#
# The last line is the ratio of the medians, Uninstall.exe / baseline ("smoke: every step ran" in
# the smoke run).
set -euo pipefail
cd "$(dirname "$0")/.."
# The smoke run takes the tiny sizes below and the build as it stands; a full run sets up and builds.
smoke=""
if [ "${1:-}" = --smoke ]; then
  smoke=1
  set -- 30 1 5 10
  export ANSWER_FILES=${ANSWER_FILES:-30} ANSWER_ERRORS=${ANSWER_ERRORS:-30} NSIS_FILES=${NSIS_FILES:-30}
else
  bash scripts/setup.sh
  bash scripts/build.sh >/dev/null
fi
files=${1:-20000}
rounds=${2:-5}
small_log=${3:-1000}
large_log=${4:-8000}
if [ ! -f build/win32/bench.exe ]; then
  echo "build/win32/bench.exe is missing: run bash scripts/build.sh" >&2 && exit 1
fi
source scripts/wine-env.sh
bench() { wine build/win32/bench.exe "$@" | tr -d '\r' | iconv -f CP1252 -t UTF-8; }

# Stages the series and adds, from the Linux side, `files` files spread over the three program
# folders (or all in the program folder, with a third argument "one") and `locked` read-only files
# in the Start-menu folder (one logged line each: that folder is purged without clearing attributes).
stage() {
  local files=$1 locked=$2 where=${3:-spread}
  mapfile -t folders < <(bench stage)
  local app videos xtras start
  app=$(winepath -u "${folders[0]}")
  videos=$(winepath -u "${folders[1]}")
  xtras=$(winepath -u "${folders[2]}")
  start=$(winepath -u "${folders[3]}")
  local spread=("$app" "$videos" "$xtras")
  if [ "$where" = one ]; then spread=("$app"); fi
  local i
  for ((i = 0; i < files; i++)); do printf x >"${spread[i % ${#spread[@]}]}/file$i.dat"; done
  for ((i = 0; i < locked; i++)); do printf x >"$start/locked$i.lnk"; done
  if [ "$locked" -gt 0 ]; then find "$start" -name 'locked*.lnk' -exec chmod 444 {} +; fi
  # The staged tree goes to disk before the round: pending writeback would otherwise weigh on
  # whichever side deletes next.
  sync
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# Fails the bench where a step gave no figure: each value must be a number.
figures_given() {
  local value
  for value in "$@"; do
    if ! [[ $value =~ ^-?[0-9]+([.][0-9]*)?([eE][-+]?[0-9]+)?$ ]]; then
      echo "bench: \"$value\" where a figure was expected (step before line ${BASH_LINENO[0]})" >&2 && exit 1
    fi
  done
}
# Whether a step shows its figures: in the smoke run it only says that it ran.
shows() {
  if [ -z "$smoke" ]; then return 0; fi
  echo "smoke: $1: ran"
  return 1
}

pass_seconds() { bench pass | awk '$1 == "pass" {print $2}'; }

if [ -n "$smoke" ]; then
  echo "smoke: every step once at $files files, log lengths $small_log and $large_log; timings at this size mean nothing and are not shown"
else
  echo "bench: $files files, $rounds rounds, log lengths $small_log and $large_log, $(nproc) processors"
fi

# NSIS's "RMDir /r" of the same ini file, Start-menu folder, shortcut, program folders and record,
# built once for the staged tree's paths (the same at every staging).
mapfile -t staged < <(bench stage)
makensis -V1 -INPUTCHARSET UTF8 "-DOUT=$PWD/build/win32/nsis-rmdir.exe" "-DINI=${staged[4]}" \
  "-DSTARTMENU=${staged[3]}" "-DSHORTCUT=${staged[5]}" "-DPARENT=${staged[6]%\\}" \
  "-DRECORD=Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavélin Edu Series" bench/rmdir.nsi

# Logging: the same pass with no failure and with n undeletable files.
declare -A log_time
for lines in 0 "$small_log" "$large_log"; do
  times=()
  for _ in $(seq "$rounds"); do stage 0 "$lines"; times+=("$(pass_seconds)"); done
  log_time[$lines]=$(printf '%s\n' "${times[@]}" | median)
done
figures_given "${log_time[@]}"
shows logging && awk -v t0="${log_time[0]}" -v ts="${log_time[$small_log]}" -v tl="${log_time[$large_log]}" \
    -v ns="$small_log" -v nl="$large_log" 'BEGIN {
  s = (ts - t0) / ns * 1e6; l = (tl - t0) / nl * 1e6
  printf "logging: %.3f s with no failure, %.3f s with %d lines, %.3f s with %d lines\n", t0, ts, ns, tl, nl
  printf "logging: %.1f us per line at %d, %.1f us per line at %d, ratio %.2f\n", s, ns, l, nl, l / s }'

# Logging with the log file's name held by a folder: no write succeeds, and each line must still cost
# about the same at both lengths.
declare -A failed_time
for lines in "$small_log" "$large_log"; do
  times=()
  for _ in $(seq "$rounds"); do stage 0 "$lines"; times+=("$(bench pass unwritable-log | awk '$1 == "pass" {print $2}')"); done
  failed_time[$lines]=$(printf '%s\n' "${times[@]}" | median)
done
figures_given "${failed_time[@]}"
shows "logging, log unwritable" && awk -v t0="${log_time[0]}" -v ts="${failed_time[$small_log]}" -v tl="${failed_time[$large_log]}" \
    -v ns="$small_log" -v nl="$large_log" 'BEGIN {
  s = (ts - t0) / ns * 1e6; l = (tl - t0) / nl * 1e6
  printf "logging, log unwritable: %.3f s with %d lines, %.3f s with %d lines\n", ts, ns, tl, nl
  printf "logging, log unwritable: %.1f us per line at %d, %.1f us per line at %d, ratio %.2f\n", s, ns, l, nl, l / s }'

# Memory: peak working set of the pass with many files in one folder (five times FILES: 100,000 by
# default) and with a small series; then the same for the baseline, whose growth is the system's
# own listing of the folder (Wine reads a folder's every name into a cache of the process at the
# first listing call, whatever the call).
memory_files=${MEMORY_FILES:-$((files * 5))}
stage 0 0
empty=$(bench pass | awk '$1 == "pass" {print $3}')
stage "$memory_files" 0 one
full=$(bench pass | awk '$1 == "pass" {print $3}')
figures_given "$empty" "$full"
shows memory && awk -v f="$full" -v e="$empty" -v n="$memory_files" 'BEGIN {
  printf "memory: peak working set %.1f MiB at %d files in one folder, %.1f MiB with a small series, difference %.2f MiB (goal 8)\n", f, n, e, f - e }'
# The fixed memory of a run without a window: no window library loaded, nothing drawn.
stage 0 0
silent_peak=$(bench silent | awk '$1 == "silent" {print $4}')
figures_given "$silent_peak"
shows "memory: a silent run" && awk -v s="$silent_peak" -v e="$empty" 'BEGIN {
  printf "memory: a silent run (go /S) %.1f MiB with a small series, the window'"'"'s pass %.1f MiB\n", s, e }'
stage 0 0
empty=$(bench baseline peak | awk '$1 == "baseline" {print $3}')
stage "$memory_files" 0 one
full=$(bench baseline peak | awk '$1 == "baseline" {print $3}')
figures_given "$empty" "$full"
shows "memory of the baseline" && awk -v f="$full" -v e="$empty" -v n="$memory_files" 'BEGIN {
  printf "memory: the baseline %.1f MiB at %d files in one folder, %.1f MiB with a small series, difference %.2f MiB: the system'"'"'s own listing\n", f, n, e, f - e }'

# Start: until the first deletion (the ini file), on a small series: from the start of the pass's
# process and of the baseline's, and from the removal's own start inside a process. The goal is at
# most 2.5 times the baseline's. The windowed baseline (windowed.exe: the baseline after showing a
# window with a bar and a line of text) shows the system's fixed cost of a windowed process.
pass_start=()
silent_start=()
engine_start=()
baseline_start=()
window_start=()
for _ in $(seq "$rounds"); do
  stage 0 0
  pass_start+=("$(bench start pass | awk '$1 == "start" {print $3}')")
  stage 0 0
  silent_start+=("$(bench start silent | awk '$1 == "start" {print $3}')")
  stage 0 0
  engine_start+=("$(bench start engine | awk '$1 == "start" {print $3}')")
  stage 0 0
  baseline_start+=("$(bench start baseline | awk '$1 == "start" {print $3}')")
  stage 0 0
  window_start+=("$(bench start window | awk '$1 == "start" {print $3}')")
done
figures_given "${pass_start[@]}" "${silent_start[@]}" "${engine_start[@]}" "${baseline_start[@]}" "${window_start[@]}"
shows start && awk -v p="$(printf '%s\n' "${pass_start[@]}" | median)" -v e="$(printf '%s\n' "${engine_start[@]}" | median)" \
    -v b="$(printf '%s\n' "${baseline_start[@]}" | median)" -v w="$(printf '%s\n' "${window_start[@]}" | median)" \
    -v r="$rounds" 'BEGIN {
  printf "start: until the first deletion: baseline process %.3f s; Uninstall.exe process %.3f s, ratio %.2f; the removal from its own start %.3f s, ratio %.2f (medians of %d rounds; goal 2.5)\n", b, p, p / b, e, e / b, r
  printf "start: the windowed baseline %.3f s, ratio %.2f: the fixed cost of a process that shows a window first; Uninstall.exe against it %.2f\n", w, w / b, p / w }'
# Both starts against the minimal program of their kind: the run without a window (go /S) against
# baseline.exe, a minimal windowless program; the window's run (go) against windowed.exe, a minimal
# windowed program.
shows "start against the minimal programs" && awk -v s="$(printf '%s\n' "${silent_start[@]}" | median)" -v p="$(printf '%s\n' "${pass_start[@]}" | median)" \
    -v b="$(printf '%s\n' "${baseline_start[@]}" | median)" -v w="$(printf '%s\n' "${window_start[@]}" | median)" \
    -v r="$rounds" 'BEGIN {
  printf "start: without a window: Uninstall.exe go /S %.3f s until its first deletion, baseline.exe (a minimal windowless program) %.3f s, ratio %.2f (medians of %d rounds; goal 1.25)\n", s, b, s / b, r
  printf "start: with the window: Uninstall.exe go %.3f s until its first deletion, windowed.exe (a minimal windowed program) %.3f s, ratio %.2f (medians of %d rounds; goal 1.3)\n", p, w, p / w, r }'

# Answers: the longest the window took to answer a probe while one folder of many files is purged.
# The goal is under 1,000 ms; the system calls a window that takes 5 s "Not Responding".
for answer_files in ${ANSWER_FILES:-20000 100000}; do
  stage "$answer_files" 0 one
  read -r worst probes < <(bench answer | awk '$1 == "answer" {print $2, $3}')
  figures_given "$worst" "$probes"
  shows "answer at $answer_files files" && echo "answer: worst ${worst} ms over ${probes} probes at ${answer_files} files in one folder"
done

# Answers while the error list fills and shows: the report's Yes shows one line per undeletable file.
for answer_errors in ${ANSWER_ERRORS:-100000}; do
  stage 0 "$answer_errors"
  read -r worst probes lines < <(bench errors | awk '$1 == "errors" {print $2, $3, $4}')
  figures_given "$worst" "$probes" "$lines"
  shows "answer while an error list of $answer_errors lines fills" &&
    echo "answer: worst ${worst} ms over ${probes} probes while an error list of ${lines} lines fills and shows"
done

# Both deletion roads, each pass inside bench.exe with its window made on that road, against the loop
# it is held to, also inside bench.exe: the road where the listing marks links (Windows) against bare
# deletion, the road where every file is checked through a handle (Wine) against the cheapest
# link-safe loop. Alternating, on identical trees; the goal is at most 1.10 for both. The same
# removal without a window, alongside, shows the window's share.
road_seconds() { bench "$@" | awk '$1 == "road" || $1 == "loop" || $1 == "engine" || $1 == "plan" {print $3}'; }
listing_times=()
bare_times=()
handle_times=()
checked_times=()
listing_engine_times=()
handle_engine_times=()
few_files=$(((files + 4) / 5))
few_listing_times=()
few_bare_times=()
few_handle_times=()
few_checked_times=()
# The pass's count of the files to go, alone, on the very tree the pass then removes (it deletes
# nothing), at both sizes.
declare -A count_times
count_seconds() { bench count "$1" | awk '$1 == "count" {print $3}'; }
# The plan ("/PLAN") of the same trees on each road, without a window, against that road's removal
# without a window: the plan opens each file as the removal's deletion does, and deletes nothing.
declare -A plan_times few_engine_times
for _ in $(seq "$rounds"); do
  stage "$files" 0
  count_times[listing]+="$(count_seconds listing) "
  listing_times+=("$(road_seconds road listing)")
  stage "$files" 0
  bare_times+=("$(road_seconds loop bare)")
  stage "$files" 0
  listing_engine_times+=("$(road_seconds engine listing)")
  stage "$files" 0
  count_times[handle]+="$(count_seconds handle) "
  handle_times+=("$(road_seconds road handle)")
  stage "$files" 0
  checked_times+=("$(road_seconds loop checked)")
  stage "$files" 0
  handle_engine_times+=("$(road_seconds engine handle)")
  # The same four at a fifth of the size: the difference between the two sizes is the cost of the
  # files alone, without what a pass costs whatever its size (its window, its start, its report).
  stage "$few_files" 0
  count_times[few_listing]+="$(count_seconds listing) "
  few_listing_times+=("$(road_seconds road listing)")
  stage "$few_files" 0
  few_bare_times+=("$(road_seconds loop bare)")
  stage "$few_files" 0
  count_times[few_handle]+="$(count_seconds handle) "
  few_handle_times+=("$(road_seconds road handle)")
  stage "$few_files" 0
  few_checked_times+=("$(road_seconds loop checked)")
  for road in listing handle; do
    stage "$files" 0
    plan_times[$road]+="$(road_seconds plan "$road") "
    stage "$few_files" 0
    plan_times[few_$road]+="$(road_seconds plan "$road") "
    stage "$few_files" 0
    few_engine_times[$road]+="$(road_seconds engine "$road") "
  done
done
# Each road's whole pass, then its cost per file: the medians' growth from the small tree to the
# large one, on each side.
for road in listing handle; do
  if [ "$road" = listing ]; then
    p=$(printf '%s\n' "${listing_times[@]}" | median) q=$(printf '%s\n' "${bare_times[@]}" | median)
    e=$(printf '%s\n' "${listing_engine_times[@]}" | median)
    fp=$(printf '%s\n' "${few_listing_times[@]}" | median) fq=$(printf '%s\n' "${few_bare_times[@]}" | median)
    what="the listing marks links" against="bare deletion (find, DeleteFileW, RemoveDirectoryW)"
  else
    p=$(printf '%s\n' "${handle_times[@]}" | median) q=$(printf '%s\n' "${checked_times[@]}" | median)
    e=$(printf '%s\n' "${handle_engine_times[@]}" | median)
    fp=$(printf '%s\n' "${few_handle_times[@]}" | median) fq=$(printf '%s\n' "${few_checked_times[@]}" | median)
    what="every file checked through a handle"
    against="the cheapest link-safe loop (the same four server requests per file as the road, the least that keeps a link's target safe under Wine: the ratio is the road's overhead)"
  fi
  bare=$(printf '%s\n' "${bare_times[@]}" | median) fbare=$(printf '%s\n' "${few_bare_times[@]}" | median)
  figures_given "$p" "$q" "$e" "$fp" "$fq" "$bare" "$fbare"
  shows "road: $what" && awk -v p="$p" -v q="$q" -v e="$e" -v fp="$fp" -v fq="$fq" -v what="$what" -v against="$against" -v n="$files" \
      -v f="$few_files" -v r="$rounds" -v bare="$bare" -v fbare="$fbare" -v road="$road" 'BEGIN {
    printf "road: %s: pass %.3f s, %s %.3f s, ratio %.3f; without the window %.3f s, ratio %.3f (medians of %d rounds, %d files; goal 1.10)\n",
      what, p, against, q, p / q, e, e / q, r, n
    pp = (p - fp) / (n - f) * 1e6; pq = (q - fq) / (n - f) * 1e6
    pb = (bare - fbare) / (n - f) * 1e6
    printf "road per file: %s: pass %.1f us, %s %.1f us, ratio %.3f (growth of the medians from %d to %d files, %d rounds; goal 1.10)\n",
      what, pp, against, pq, (pq > 0 ? pp / pq : 0), f, n, r
    if (road == "handle")
      printf "road per file: %s against bare deletion %.1f us, ratio %.3f: what the link safety costs under Wine\n",
        what, pb, (pb > 0 ? pp / pb : 0) }'
  # The count before the first deletion, per file, against the pass's own cost per file (which
  # holds it): the growth of its medians between the same two sizes.
  c=$(printf '%s\n' ${count_times[$road]} | median) fc=$(printf '%s\n' ${count_times[few_$road]} | median)
  figures_given "$c" "$fc"
  shows "count per file: $what" && awk -v c="$c" -v fc="$fc" -v p="$p" -v fp="$fp" -v what="$what" -v n="$files" -v f="$few_files" -v r="$rounds" 'BEGIN {
    pc = (c - fc) / (n - f) * 1e6; pp = (p - fp) / (n - f) * 1e6
    printf "count per file: %s: the files to go counted before the first deletion %.2f us a file, %.1f %% of the pass'"'"'s %.1f us (%.3f s at %d files; growth of the medians from %d to %d files, %d rounds; goal 3 %%)\n",
      what, pc, (pp > 0 ? pc / pp * 100 : 0), pp, c, n, f, n, r }'
done

# The plan beside each road's removal without a window: its whole run and its cost per file (the
# growth of the medians from the small tree to the large one); the goal is at most 1.00.
for road in listing handle; do
  pl=$(printf '%s\n' ${plan_times[$road]} | median) fpl=$(printf '%s\n' ${plan_times[few_$road]} | median)
  fre=$(printf '%s\n' ${few_engine_times[$road]} | median)
  if [ "$road" = listing ]; then
    re=$(printf '%s\n' "${listing_engine_times[@]}" | median) what="the listing marks links"
  else
    re=$(printf '%s\n' "${handle_engine_times[@]}" | median) what="every file checked through a handle"
  fi
  figures_given "$pl" "$fpl" "$re" "$fre"
  shows "plan: $what" && awk -v pl="$pl" -v re="$re" -v fpl="$fpl" -v fre="$fre" -v what="$what" -v n="$files" \
      -v f="$few_files" -v r="$rounds" 'BEGIN {
    printf "plan: %s: plan %.3f s, removal without the window %.3f s, ratio %.3f (medians of %d rounds, %d files)\n",
      what, pl, re, (re > 0 ? pl / re : 0), r, n
    pp = (pl - fpl) / (n - f) * 1e6; pr = (re - fre) / (n - f) * 1e6
    printf "plan per file: %s: plan %.1f us, removal %.1f us, ratio %.3f (growth of the medians from %d to %d files, %d rounds; goal 1.00)\n",
      what, pp, pr, (pr > 0 ? pp / pr : 0), f, n, r }'
done

# A silent run's removal ("go /S": no window, no dialog, until its process ends) against the
# interactive run's pass (until its report is up), alternating, on identical trees.
silent_times=()
window_times=()
for _ in $(seq "$rounds"); do
  stage "$files" 0
  window_times+=("$(pass_seconds)")
  stage "$files" 0
  read -r seconds code < <(bench silent | awk '$1 == "silent" {print $2, $3}')
  if [ "$code" != 0 ]; then echo "silent: exit code $code, expected 0" && exit 1; fi
  silent_times+=("$seconds")
done
s=$(printf '%s\n' "${silent_times[@]}" | median)
w=$(printf '%s\n' "${window_times[@]}" | median)
figures_given "$s" "$w"
shows silent && awk -v s="$s" -v w="$w" -v n="$files" -v r="$rounds" 'BEGIN {
  printf "silent: go /S %.3f s, the interactive pass %.3f s, ratio %.3f (medians of %d rounds, %d files)\n",
    s, w, s / w, r, n }'

# The whole removal without a window (go /S, from its start until its process has ended) against
# NSIS's "RMDir /r" of the same things, alternating, on identical trees.
for nsis_files in ${NSIS_FILES:-2000 20000}; do
  ours=()
  theirs=()
  for _ in $(seq "$rounds"); do
    stage "$nsis_files" 0
    ours+=("$(bench silent | awk '$1 == "silent" {print $2}')")
    stage "$nsis_files" 0
    theirs+=("$(bench nsis | awk '$1 == "nsis" {print $2}')")
  done
  figures_given "${ours[@]}" "${theirs[@]}"
  shows "removal against NSIS at $nsis_files files" && awk -v u="$(printf '%s\n' "${ours[@]}" | median)" -v t="$(printf '%s\n' "${theirs[@]}" | median)" \
      -v n="$nsis_files" -v r="$rounds" 'BEGIN {
    printf "removal against NSIS: Uninstall.exe go /S %.3f s, NSIS RMDir /r %.3f s, ratio %.3f (the whole removal, medians of %d rounds, %d files)\n",
      u, t, u / t, r, n }'
done

# The removal pass against the bare calls, alternating, on identical trees.
a_times=()
b_times=()
for _ in $(seq "$rounds"); do
  stage "$files" 0
  a_times+=("$(pass_seconds)")
  stage "$files" 0
  b_times+=("$(bench baseline | awk '$1 == "baseline" {print $2}')")
done
bench clean
a=$(printf '%s\n' "${a_times[@]}" | median)
b=$(printf '%s\n' "${b_times[@]}" | median)
figures_given "$a" "$b"
if shows removal; then
  echo "removal: Uninstall.exe $a s, baseline $b s (medians of $rounds rounds, $files files)"
  awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio %.3f\n", a / b }'
else
  echo "smoke: every step ran"
fi
