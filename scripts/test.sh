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
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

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
}

# Runs one stage, its output shown and kept in build-logs/NAME.log.
stage() {
  local name=$1
  shift
  echo "=== $name"
  "$@" 2>&1 | tee "$logs/$name.log"
  return "${PIPESTATUS[0]}"
}

run_ctest() {
  bash scripts/build.sh && (cd build && ctest --output-on-failure -j"$(nproc)")
}

stage linux run_ctest
tally $? "$logs/linux.log"
stage sanitized bash scripts/test-sanitized.sh
tally $? "$logs/sanitized.log"
stage threads bash scripts/test-sanitized.sh threads
tally $? "$logs/threads.log"
stage fuzz bash fuzz/run.sh 60
status=$?
[ "$status" -eq 0 ] && passed=$((passed + 1))
[ "$status" -ne 0 ] && failed=$((failed + 1))
stage windows bash scripts/test-windows.sh
tally $? build-win32/unit-tests.log build-win32-e2e/shard-0.log build-win32-e2e/shard-1.log
stage packages bash scripts/check-packages.sh
tally $? "$logs/packages.log"

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
