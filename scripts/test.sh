#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; checks the install,
# clients built against it and the Debian package (scripts/check_install.sh);
# then the same code again under the sanitizers, and the decoders under the
# fuzzers for a bounded time. Every stage runs; the summary at the end lists
# each with its time, and any failed stage fails the run.
#   VYN_FUZZ_SECONDS  seconds per fuzz target (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${VYN_FUZZ_SECONDS:-20}
fuzz_targets=(vyn_textdecode vqwav vqaif)
# The programs of the tests labelled "threads" (the mixer's and the streams').
thread_test_programs=(sound_output_tests stream_tests)
# The extra builds: -O1 with line tables keeps stack traces exact and builds
# faster; assertions stay on.
extra_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DVYN_BUILD_PLAYER=OFF -DVYN_BUILD_BENCHMARKS=OFF)

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

summary=()
failed=0

# stage NAME COMMAND...: runs one stage with a header line and its time.
stage() {
  local name=$1 start=$SECONDS status
  shift
  echo
  echo "=== stage: $name"
  if "$@"; then status=ok; else status=FAILED; failed=1; fi
  local line
  line=$(printf '%-34s %-6s %4d s' "$name" "$status" $((SECONDS - start)))
  echo "=== $line"
  summary+=("$line")
}

passed=0
failed_tests=0
# run_ctest ARGS...: ctest, whose closing count adds to the totals printed last.
# A run that finds no test fails: a build that failed leaves none behind.
run_ctest() {
  local log status=0
  log=$(mktemp)
  ctest --no-tests=error "$@" 2>&1 | tee "$log" || status=1
  local counts
  counts=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1) || true
  if [[ -n $counts ]]; then
    local failed_here total
    failed_here=${counts%% *}
    total=${counts##* }
    passed=$((passed + total - failed_here))
    failed_tests=$((failed_tests + failed_here))
  fi
  rm -f "$log"
  return "$status"
}

normal_build() { scripts/build.sh; }
normal_tests() { run_ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300; }

asan() {
  cmake -S . -B build-asan "${extra_options[@]}" -DVYN_SANITIZE=address,undefined >/dev/null &&
    cmake --build build-asan -j"$jobs" &&
    run_ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
}

# Only the tests labelled "threads" are built and run here.
tsan() {
  cmake -S . -B build-tsan "${extra_options[@]}" -DVYN_SANITIZE=thread >/dev/null &&
    cmake --build build-tsan -j"$jobs" --target "${thread_test_programs[@]}" &&
    run_ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 600 -L threads
}

fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${extra_options[@]}" \
    -DVYN_SANITIZE=address,undefined -DVYN_BUILD_FUZZERS=ON >/dev/null &&
    cmake --build build-fuzz -j"$jobs" --target vyn_fuzzers
}

# fuzz TARGET: runs the target on a copy of its seeds and regressions. A crash
# fails the stage and prints the command that saves the input (base64 in the
# log) in fuzz/regressions/, where the tests replay it.
fuzz() {
  local target=$1 work=build-fuzz/runs/$1
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/crashes"
  cp fuzz/seeds/"$target"/* "$work/corpus/" || return 1
  if [[ -d fuzz/regressions/$target ]]; then cp fuzz/regressions/"$target"/* "$work/corpus/"; fi
  if build-fuzz/bin/fuzz_"$target" "$work/corpus" -max_total_time="$fuzz_seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/crashes/" -print_final_stats=1 \
    >"$work/log" 2>&1; then
    grep -E '^(Done|stat::peak_rss_mb)' "$work/log" || true
    echo "corpus now $(find "$work/corpus" -type f | wc -l) inputs, $(
      grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1) edges"
    return 0
  fi
  tail -n 60 "$work/log"
  local input
  for input in "$work"/crashes/*; do
    [[ -f $input ]] || continue
    local name
    name=$(basename "$input")
    echo "failing input $name; run this at the top of the source tree to save it where the tests replay it:"
    echo "mkdir -p fuzz/regressions/$target && echo $(base64 -w 0 "$input") |" \
      "base64 -d > fuzz/regressions/$target/$name"
  done
  return 1
}

stage "dependencies" scripts/deps.sh
stage "build" normal_build
stage "tests" normal_tests
stage "install, clients, package" scripts/check_install.sh build
stage "address+undefined sanitizers" asan
stage "thread sanitizer (threads label)" tsan
stage "fuzz build (clang)" fuzz_build
for target in "${fuzz_targets[@]}"; do
  stage "fuzz $target (${fuzz_seconds} s)" fuzz "$target"
done

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "total $SECONDS s"
echo "tests: $passed passed, $failed_tests failed"
exit "$failed"
