#!/usr/bin/env bash
# Runs every test: installs what is missing, runs the static checks and builds (side by side, while
# the base Wine prefixes are made), then, all at once: the native rule tests under the sanitizers and
# every run of the Windows tests under Wine (the two-process uninstall and the window's answers during
# a long removal also with Wine's default window management, the error list and the dialogs also with
# another font mapping, the end-to-end tests also in a 64-bit prefix, the ownership cases also in
# code page 1251), each split into shards that run side by side, each shard in a Wine prefix and on a
# display of its own. Prints the time of each stage and of each shard; a
# failing shard fails the command and its output is shown. The last line counts the tests of every
# run and shard: "N passed, N failed".
# However it ends (passed, failed or interrupted), it ends every job it started and removes the
# shards' prefixes (build/win32/shards); the logs stay in build/test-logs.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build/test-logs
shards_dir=build/win32/shards
now() { date +%s.%N; }
since() { LC_ALL=C awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
started_all=$(now)

# Every job starts in the background in a process group of its own (job control on for its start
# only: set -m), so that it can be ended whole: its shell, its Xvfb and whatever else it started. A
# Wine process may leave its group; the wineserver of its prefix ends it. These are the run's own
# prefixes: the shards' and the bench's, and a base prefix while this run's job makes it.
stop_wine_servers() {
  local prefix bits
  for prefix in "$shards_dir"/*/; do
    if [ -d "$prefix" ]; then WINEPREFIX="${prefix%/}" wineserver -k >/dev/null 2>&1 || true; fi
  done
  for bits in 32 64; do
    prefix=build/win32/wineprefix-base-win$bits.part
    if [ -d "$prefix" ] && grep -qs '^making the base Wine prefix' "$logs/base-$bits.log"; then
      WINEPREFIX="$PWD/$prefix" wineserver -k >/dev/null 2>&1 || true
    fi
  done
}
# Bash lists a job as running until it has reaped its process, so these ids are still this run's.
end_jobs() {
  local pid deadline=$((SECONDS + 30))
  for pid in $(jobs -rp); do kill -TERM -- "-$pid" 2>/dev/null || true; done
  stop_wine_servers
  while [ -n "$(jobs -rp)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  for pid in $(jobs -rp); do kill -KILL -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  stop_wine_servers
}
finish() {
  local status=$?
  trap '' INT TERM
  if [ -n "$(jobs -rp)" ]; then echo "== ending the jobs still running; the logs are in $logs/"; fi
  end_jobs
  rm -rf "$shards_dir"
  exit "$status"
}
trap finish EXIT
trap 'echo "== interrupted"; exit 130' INT
trap 'echo "== terminated"; exit 143' TERM

# Runs a stage, prints its time, and fails the command when it fails. In the background: a signal's
# trap waits for a command in the foreground to end, but not for `wait`.
stage() {
  local name=$1 started
  shift
  echo "== $name"
  started=$(now)
  set -m; "$@" </dev/null & set +m
  wait $!
  echo "== $name: $(since "$started")"
}

# In the foreground: an interrupt then waits until apt has ended rather than stop dpkg half-way.
echo "== setup (packages)"
started=$(now)
bash scripts/setup.sh
echo "== setup (packages): $(since "$started")"

# The base prefixes (one per architecture) are made while the checks and the build run.
rm -rf "$logs" && mkdir -p "$logs"
bases=()
for bits in 32 64; do
  set -m
  (unset DISPLAY && export WINE_BITS=$bits WINE_BASE_ONLY=1 && source scripts/wine-env.sh) >"$logs/base-$bits.log" 2>&1 </dev/null &
  set +m
  bases+=($!)
done
started=$(now)
echo "== static checks and build, while the base Wine prefixes are made"
set -m; bash scripts/check.sh >"$logs/check.log" 2>&1 </dev/null & set +m
check=$!
stage "build" bash scripts/build.sh
if ! wait "$check"; then cat "$logs/check.log" && echo "== static checks FAILED" && exit 1; fi
cat "$logs/check.log"
for i in "${!bases[@]}"; do
  if ! wait "${bases[$i]}"; then cat "$logs/base-$((32 * (i + 1))).log" && echo "== base prefix FAILED" && exit 1; fi
done
echo "== checks, build and base prefixes: $(since "$started")"

# ---- the runs, side by side
# One line per run: its name, the number of shards, its settings ("-" for none), the test program and
# its arguments. The settings reach scripts/wine-env.sh, which makes each shard's prefix: a new kind
# of prefix is a setting there and a line here. GoogleTest deals a program's tests out to the shards
# (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so a new test lands in a shard by itself. Each shard has a
# prefix copied from the base of its architecture: its own registry and drive C, so tests that share
# the install record and the log file run side by side in different shards.
jobs_names=()
jobs_pids=()
run() {
  local name=$1 shards=$2 settings=$3 program=$4
  shift 4
  [ "$settings" = "-" ] && settings=""
  for ((index = 0; index < shards; index++)); do
    local shard="$name-$((index + 1))of$shards"
    set -m
    (
      set +e
      # shellcheck disable=SC2086,SC2163  # the settings are words of the form NAME=value
      if [ -n "$settings" ]; then export $settings; fi
      export WINEPREFIX_DIR="$PWD/$shards_dir/$shard" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index
      unset DISPLAY
      rm -rf "$WINEPREFIX_DIR"
      started=$(now)
      source scripts/wine-env.sh || exit 1
      echo "shard $shard: settings ${settings:-none}, prefix ready after $(since "$started")"
      wine "build/win32/$program" --gtest_color=no "$@"
      result=$?
      echo "shard $shard: $(since "$started"), exit $result"
      exit $result
    ) >"$logs/$shard.log" 2>&1 </dev/null &
    set +m
    jobs_names+=("$shard")
    jobs_pids+=($!)
  done
}

# One seed for every part of the sweep in every run and shard, so that a failure replays from it.
export SWEEP_SEED="${SWEEP_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
echo "== sweep seed $SWEEP_SEED (set SWEEP_SEED=$SWEEP_SEED to replay it)"
echo "== tests: native rules and every Windows run, side by side"
started=$(now)
set -m; (ctest --test-dir build/native --output-on-failure) >"$logs/native.log" 2>&1 </dev/null & set +m
jobs_names+=(native)
jobs_pids+=($!)
# The benchmark's smoke run, on the build above, in a prefix beside the shards': every step runs and
# gives its figures. Its timings mean nothing at that size, so it must show none.
set -m
(
  unset DISPLAY
  export WINEPREFIX_DIR="$PWD/$shards_dir/bench"
  rm -rf "$WINEPREFIX_DIR"
  bash scripts/bench.sh --smoke
  if grep -Eqiw 'ratio|goal' "$logs/bench.log"; then echo "the bench's smoke run shows a ratio or a goal: at its size they mean nothing" && exit 1; fi
) >"$logs/bench.log" 2>&1 </dev/null &
set +m
jobs_names+=(bench)
jobs_pids+=($!)
# Authenticode with a throwaway certificate: the program signed as the build signs it verifies, and
# so does its private copy; in a prefix of its own.
set -m; (bash tests/signing/signing_test.sh) >"$logs/signing.log" 2>&1 </dev/null & set +m
jobs_names+=(signing)
jobs_pids+=($!)

# Most tests run in a 32-bit prefix without window management, where a window goes at once: that
# only saves time.
# The responsiveness tests run only where a window manager decides what answering means (below).
run wintests 8 - wintests.exe --gtest_filter='-ResponsivenessTest.*'
run e2e 2 - e2etests.exe
# With Wine's own window management, a closing window lingers for a moment, as a process that is
# slow to end does on Windows: the copy must wait for the first process before it deletes that
# process's program file.
run managed-e2e 4 WINE_WINDOWS=default e2etests.exe
run managed-relaunch 4 WINE_WINDOWS=default wintests.exe \
  --gtest_filter='RelaunchTest.*:Cases/RestartTest.*:Cases/SquatterTest.*:CopyFolder*:ResponsivenessTest.*'
# The rows of the error list, and the size a long list opens at, must fit whatever font "Comic Sans
# MS" maps to: here Wine's own fonts and Comic Neue in its place, where the base prefix has neither.
run fonts 1 WINE_FONTS=wine wintests.exe --gtest_filter='Dpi/ErrorListTest.*:Dpi/ErrorListSizeTest.*:Runs/ErrorListKeyboardTest.*:DialogTest.*'
# Most Windows PCs are 64-bit: the 32-bit program then reads the 32-bit registry view, and
# "Program Files (x86)" stands beside "Program Files".
run win64-e2e 6 "WINE_BITS=64 WINE_WINDOWS=default E2E_WINDOWS_BITS=64" e2etests.exe
run win64-relaunch 3 "WINE_BITS=64 WINE_WINDOWS=default" wintests.exe \
  --gtest_filter='RelaunchTest.*:Cases/RestartTest.*:Cases/SquatterTest.*:CopyFolder*'
# Nobody there to see or click, as for SYSTEM in session 0: Wine's null graphics driver, where the
# silent runs and their failures must still end, each with its exit code.
run null-graphics 1 WINE_GRAPHICS=null e2etests.exe --gtest_filter='Deployment.SilentRun*:Deployment.FailuresEnd*:Deployment.QuestionNobodyCanSee*'
# The ownership cases again where the ANSI code page is 1251 (Wine takes it from the locale).
run cp1251 2 "LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 SWEEP_CASES=${SWEEP_CASES_CP1251:-60}" wintests.exe \
  --gtest_filter='OwnershipTest.*:Cases/OwnershipCaseTest.*:Cases/RecordValueTest.*:SecondNames/RecordValueTest.*:Cases/LogFileLinkTest.*:Cases/SwapDuringPurgeTest.*:Parts/SweepTest.*'

# The deletion road of Windows, where the listing marks links: the whole ownership table and the
# sweep, on trees without Linux-made file links (where it is exact; the cases that make such a link
# from the Linux side are skipped and say so). Every other run takes the road the system needs,
# under Wine every file checked through a handle; the tests print the road they ran.
run listing-road 4 UNINSTALL_TEST_ROAD=listing wintests.exe \
  --gtest_filter='OwnershipTest.*:Cases/OwnershipCaseTest.*:Cases/RecordValueTest.*:SecondNames/RecordValueTest.*:Cases/LogFileLinkTest.*:Cases/SwapDuringPurgeTest.*:Parts/SweepTest.*'

# The tests one job's log counts, as "passed failed": GoogleTest's summary lines ("[  PASSED  ] N
# tests.", "[  FAILED  ] N tests, listed below:") or ctest's ("...% tests passed, N tests failed out
# of M"). A job that wrote neither (the bench, or a shard that ended before its summary) counts once,
# by how it ended, and a failed job counts at least one failure.
counts_of() {
  local log=$1 result=$2
  tr -d '\r' <"$log" | awk -v result="$result" '
    /^\[  PASSED  \] [0-9]+ tests?\.$/ { passed += $4; seen = 1 }
    /^\[  FAILED  \] [0-9]+ tests?, listed below:$/ { failed += $4; seen = 1 }
    /% tests passed, [0-9]+ tests? failed out of [0-9]+$/ {
      for (i = 1; i <= NF; i++) if ($i == "failed") f = $(i - 2)
      failed += f; passed += $NF - f; seen = 1 }
    END {
      if (!seen) { if (result == "passed") passed = 1; else failed = 1 }
      if (result != "passed" && failed == 0) failed = 1
      printf "%d %d\n", passed, failed }'
}

failed=()
total_passed=0
total_failed=0
for i in "${!jobs_pids[@]}"; do
  if wait "${jobs_pids[$i]}"; then result=passed; else result=FAILED && failed+=("${jobs_names[$i]}"); fi
  last=$(grep -E '^shard .*exit|tests? ran|Total Test time|^smoke: every step ran|^signing:' "$logs/${jobs_names[$i]}.log" | tail -1 || true)
  printf '   %-28s %s  (%s)\n' "${jobs_names[$i]}" "$result" "$last"
  read -r job_passed job_failed < <(counts_of "$logs/${jobs_names[$i]}.log" "$result")
  total_passed=$((total_passed + job_passed))
  total_failed=$((total_failed + job_failed))
done
for name in "${failed[@]}"; do
  echo "== output of the failed shard $name ($logs/$name.log)"
  cat "$logs/$name.log"
done
echo "== tests: $(since "$started")"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: ${failed[*]}"
  echo "$total_passed passed, $total_failed failed"
  exit 1
fi
cat "$logs/bench.log"
echo "== all tests passed: $(since "$started_all")"
echo "$total_passed passed, $total_failed failed"
