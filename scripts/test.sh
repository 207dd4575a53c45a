#!/usr/bin/env bash
# Builds deskbake with its tests and runs every test; then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, once more under
# ThreadSanitizer, and a one-minute fuzzing run of the image loader; then the
# Windows build and its suite under Wine; last the release packages, built and
# checked (scripts/check-packages.sh). Every stage runs even when one before it
# failed; the last line sums them up as "N passed, M failed", and the exit
# status is 1 if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
# Every change to the machine the stages make, one a line.
export DESKBAKE_CHANGES_LOG=$PWD/$logs/changes.log
: >"$DESKBAKE_CHANGES_LOG"

passed=0
failed=0

# The counts a stage's log reports: ctest's "... N tests failed out of T",
# GoogleTest's "[==========] T tests ... ran." and "[  FAILED  ] N tests", or
# scripts/check-packages.sh's "check-packages: P passed, F failed".
# A stage that failed without a failed test (a build error, say) counts as
# one failure.
tally() {
  local status=$1
  shift
  local ran=0 broke=0 skipped=0 line
  for log in "$@"; do
    [ -f "$log" ] || continue
    while IFS= read -r line; do
      if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        broke=$((broke + BASH_REMATCH[1]))
        ran=$((ran + BASH_REMATCH[2]))
      elif [[ $line =~ ^\[==========\]\ ([0-9]+)\ tests?\ from.*ran ]]; then
        ran=$((ran + BASH_REMATCH[1]))
      elif [[ $line =~ ^\[\ \ FAILED\ \ \]\ ([0-9]+)\ tests?, ]]; then
        broke=$((broke + BASH_REMATCH[1]))
      elif [[ $line =~ ^\[\ \ SKIPPED\ \]\ ([0-9]+)\ tests?, ]]; then
        skipped=$((skipped + BASH_REMATCH[1]))
      elif [[ $line =~ ^check-packages:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
        ran=$((ran + BASH_REMATCH[1] + BASH_REMATCH[2]))
        broke=$((broke + BASH_REMATCH[2]))
      fi
    done <"$log"
  done
  if [ "$status" -ne 0 ] && [ "$broke" -eq 0 ]; then
    ran=$((ran + 1))
    broke=1
  fi
  passed=$((passed + ran - broke - skipped))
  failed=$((failed + broke))
  report $((ran - broke - skipped)) "$broke"
}

# Runs one stage with its output in build-logs/NAME.log, and prints what
# it does, every change it makes to the machine as it happens (the lines
# scripts/machine-changes.sh adds to build-logs/changes.log), a progress
# line every 30 seconds (scripts/progress.sh: the stage's number, its time
# and the test or step running), and its time. The log is shown only when
# the stage fails.
# Usage: stage NAME DESCRIPTION COMMAND...
stage_number=0
stage_count=6
changes_shown=0
watched_logs=()
stage() {
  local name=$1 description=$2
  shift 2
  local log="$logs/$name.log" start=$SECONDS
  stage_number=$((stage_number + 1))
  echo "=== $name (stage $stage_number of $stage_count): $description"
  # The ticker runs beside the stage, which keeps the foreground (and so
  # the signals a foreground command gets). Told that the stage is over, it
  # shows the last changes and ends.
  local over="$logs/.stage-over"
  rm -f "$over"
  (
    progress_stop_file=$over
    progress_lines 30 "$start" "    stage $stage_number of $stage_count" "$log" "${watched_logs[@]}"
    show_changes
  ) &
  local ticker=$!
  "$@" </dev/null >"$log" 2>&1
  stage_status=$?
  touch "$over"
  wait "$ticker" 2>/dev/null
  rm -f "$over"
  changes_shown=$(wc -l <"$DESKBAKE_CHANGES_LOG")
  watched_logs=()
  stage_time=$(elapsed "$start")
  if [ "$stage_status" -ne 0 ]; then
    echo "--- $name failed; the end of $log:"
    tail -n 150 "$log"
  fi
  return "$stage_status"
}

# The changes to the machine not yet shown, each on a line of its own. The
# ticker calls it every second and once more at the stage's end; it counts
# what it has shown in changes_shown.
show_changes() {
  local count
  count=$(wc -l <"$DESKBAKE_CHANGES_LOG")
  if [ "$count" -gt "$changes_shown" ]; then
    tail -n +"$((changes_shown + 1))" "$DESKBAKE_CHANGES_LOG" | head -n "$((count - changes_shown))" | sed 's/^/    /'
    changes_shown=$count
  fi
}
progress_every_second() {
  show_changes
}

# Prints a stage's count after tally.
report() {
  echo "    $1 passed, $2 failed in $stage_time"
}

run_ctest() {
  bash scripts/build.sh && (cd build && ctest --output-on-failure -j"$(nproc)")
}

stage linux "the suite, built in build/" run_ctest
tally $? "$logs/linux.log"
stage sanitized "the suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/" \
  bash scripts/test-sanitized.sh
tally $? "$logs/sanitized.log"
stage threads "the suite under ThreadSanitizer, in build-tsan/" bash scripts/test-sanitized.sh threads
tally $? "$logs/threads.log"
stage fuzz "60 seconds of fuzzing the image loader, in build-fuzz/" bash fuzz/run.sh 60
if [ $? -eq 0 ]; then
  passed=$((passed + 1))
  report 1 0
else
  failed=$((failed + 1))
  report 0 1
fi
# The Windows suite's tests write their own logs, which tell how far it is.
watched_logs=(build-win32/unit-tests.log build-win32-e2e/shard-0.log build-win32-e2e/shard-1.log)
stage windows "deskbake.exe and its suite under Wine, in build-win32/" bash scripts/test-windows.sh
tally $? build-win32/unit-tests.log build-win32-e2e/shard-0.log build-win32-e2e/shard-1.log
stage packages "the release packages, built into dist/ and checked" bash scripts/check-packages.sh
tally $? "$logs/packages.log"

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
