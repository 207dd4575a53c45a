# Sourced by the scripts that run long steps with their output in a log: a
# progress line now and then that says what the step is doing, read from the
# end of its logs, and that says "still" when nothing has moved since the last.

# Minutes and seconds since START (a value of $SECONDS).
elapsed() {
  local seconds=$((SECONDS - $1))
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# What the most recently written of the logs shows going on, in a few words
# (empty while they are empty): the test a test runner started last and how
# far it is, the file being built, the check being made, the fuzzer's runs,
# else the log's last line.
# Usage: activity LOG...
activity() {
  local newest="" log
  for log in "$@"; do
    [ -s "$log" ] || continue
    if [ -z "$newest" ] || [ "$log" -nt "$newest" ]; then
      newest=$log
    fi
  done
  [ -n "$newest" ] || return 0
  tr -cd '[:print:]\t\n' <"$newest" | awk '
    # ctest: "Start 12: Name" and "12/286 Test #12: Name ...... Passed".
    /^ *Start +[0-9]+: / { started = $3; kind = "ctest"; next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / { split($1, n, "/"); done = n[1]; total = n[2]; kind = "ctest"; next }
    # GoogleTest: "Running 160 tests from ...", then "[ RUN      ] Suite.Name".
    /^\[==========\] Running [0-9]+ tests? / { tests = $3; runs = 0; next }
    /^\[ RUN      \] / { runs++; test = $4; kind = "gtest"; next }
    # CMake builds: "[ 69%] Building CXX object tests/CMakeFiles/x.dir/unit/y.cpp.o".
    /^\[ *[0-9]+%\] (Building|Linking|Built target)/ {
      percent = $0; sub(/%\].*/, "%", percent); sub(/^\[ */, "", percent)
      rest = $0; sub(/^\[ *[0-9]+%\] /, "", rest); split(rest, word, " ")
      what = $NF
      if (word[1] == "Built") what = "built " what
      else if (word[1] == "Linking") what = "linking " what
      else { sub(/CMakeFiles\/[^\/]*\.dir\//, "", what); sub(/\.o(bj)?$/, "", what) }
      kind = "build"; next
    }
    # scripts/check-packages.sh: "checking: WHAT" before each check, "ok: WHAT" or "FAILED: WHAT" after.
    /^checking: / { check = substr($0, 11); kind = "check"; next }
    /^(ok|FAILED): / { checks++; if (kind == "check") kind = "checked"; last_check = $0; next }
    # cmake/windows-codec-libraries.cmake: "-- Building libpng1.6-1.6.39 for Windows (logs: ...)".
    /^-- Building .* for Windows/ { library = $3; kind = "library"; next }
    # libFuzzer: "#123456 pulse cov: ..." or "#123456 NEW cov: ...".
    /^#[0-9]+[ \t]/ { fuzz = substr($1, 2); kind = "fuzz"; next }
    NF { line = $0; kind = "line" }
    END {
      if (kind == "ctest" && total > 0) printf "running the tests: %d of %d done, %s started last", done, total, started
      else if (kind == "ctest") printf "running the tests: %s started", started
      else if (kind == "gtest" && tests > 0) printf "running test %d of %d, %s", runs, tests, test
      else if (kind == "gtest") printf "running test %d, %s", runs, test
      else if (kind == "build") printf "building (%s): %s", percent, what
      else if (kind == "check") printf "checking (%d done): %s", checks, check
      else if (kind == "checked") printf "checking, %d done, the last: %s", checks, last_check
      else if (kind == "fuzz") printf "fuzzing: %d inputs run", fuzz
      else if (kind == "library") printf "building %s for Windows", library
      else if (kind == "line") printf "at: %s", line
    }' | cut -c 1-110
}

# Prints a progress line every INTERVAL seconds: "PREFIX, TIME: ACTIVITY",
# or "PREFIX: still ACTIVITY, TIME" when the logs show nothing new (a PREFIX
# of spaces alone indents "TIME: ACTIVITY" and "still ACTIVITY, TIME"). TIME
# counts from START (a value of $SECONDS). Meant to run in the background
# beside the step; it ends when killed, when its script has ended, or once
# the file progress_stop_file names exists. A function progress_every_second,
# when there is one, is called every second.
# Usage: progress_lines INTERVAL START PREFIX LOG...
progress_lines() {
  local interval=$1 start=$2 lead=$3 owner=$$
  shift 3
  local now last="" tick=0
  while sleep 1 </dev/null >/dev/null 2>&1 && kill -0 "$owner" 2>/dev/null &&
    ! { [ -n "${progress_stop_file:-}" ] && [ -e "$progress_stop_file" ]; }; do
    if declare -F progress_every_second >/dev/null; then
      progress_every_second
    fi
    tick=$((tick + 1))
    [ $((tick % interval)) -eq 0 ] || continue
    now=$(activity "$@")
    if [ -z "$now" ]; then
      now="nothing in the log yet"
    fi
    if [ "$now" = "$last" ]; then
      echo "$lead: still $now, $(elapsed "$start")" | sed 's/^\( *\): /\1/'
    else
      echo "$lead, $(elapsed "$start"): $now" | sed 's/^\( *\), /\1/'
    fi
    last=$now
  done
}
