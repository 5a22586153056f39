#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in a Release build,
# then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, and each fuzz target briefly on its
# corpus (CORVID_FUZZ_SECONDS per target, default 60).
# CORVID_SKIP_SANITIZERS=1 skips the sanitizer runs and the fuzzing;
# CORVID_TSAN_RUN=0 or CORVID_FUZZ_RUN=0 skips only that step.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS="$(nproc)"

echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$JOBS"
echo "== release tests"
ctest --preset release -j "$JOBS"
echo "== install and package"
bash scripts/check-install.sh build/release

if [ "${CORVID_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== asan+ubsan build"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$JOBS"
  echo "== asan+ubsan tests"
  asan_ctest() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ctest --preset asan -j "$JOBS" "$@"
  }
  if ! asan_ctest; then
    # LeakSanitizer's own tracer now and then crashes while it stops a program's threads
    # at exit ("Tracer caught signal"): a fault of the sanitizer, not a leak, reported
    # after the test itself passed. Only when every failure is such a crash do the
    # failed tests run once more; any other failure fails here.
    failed_list=build/asan/Testing/Temporary/LastTestsFailed.log
    failures="$(wc -l <"$failed_list")"
    tracer_crashes="$(grep -c '^Tracer caught signal' build/asan/Testing/Temporary/LastTest.log || true)"
    if [ "$failures" -gt 0 ] && [ "$tracer_crashes" -ge "$failures" ]; then
      echo "!! LeakSanitizer's tracer crashed at the exit of: $(cut -d: -f2 "$failed_list" | paste -sd ' ')"
      echo "== asan+ubsan tests: those once more"
      asan_ctest --rerun-failed
    else
      exit 1
    fi
  fi
fi

if [ "${CORVID_SKIP_SANITIZERS:-0}" != "1" ] && [ "${CORVID_TSAN_RUN:-1}" = "1" ]; then
  # The threaded code: the block reader's prefetch workers (test_card), job cancel
  # and the runner (test_jobs), the video stream's indexing threads (test_playback).
  echo "== tsan build (threaded tests)"
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$JOBS" --target test_card test_jobs test_playback
  echo "== tsan tests"
  # Only those three programs are built here: select their suites by name.
  SUITES="$(for p in test_card test_jobs test_playback; do
      "build/tsan/tests/$p" --gtest_list_tests | grep -v -e '^ ' -e '^Running main' | sed 's/\.$//'
    done | sort -u | paste -sd '|')"
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --preset tsan -j "$JOBS" -R "^($SUITES)\\."

fi

if [ "${CORVID_SKIP_SANITIZERS:-0}" != "1" ] && [ "${CORVID_FUZZ_RUN:-1}" = "1" ]; then
  # Each libFuzzer target for a short fixed time on a copy of its seed corpus, two
  # at a time; a crash, hang or leak fails the run and leaves its input in
  # build-fuzz/artifacts/. bench/fuzz.sh runs one target for longer.
  TARGETS=(header_load card_analysis backup_analysis frame_decode history_stream fat_read)
  echo "== fuzz build"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVID_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target "${TARGETS[@]/#/fuzz_}"
  mkdir -p build-fuzz/logs
  failed=0
  fuzz_one() {
    CORVID_FUZZ_SKIP_BUILD=1 bench/fuzz.sh "$1" "${CORVID_FUZZ_SECONDS:-60}" >"build-fuzz/logs/$1.log" 2>&1
  }
  for ((i = 0; i < ${#TARGETS[@]}; i += 2)); do
    pair=("${TARGETS[@]:i:2}")
    pids=()
    for t in "${pair[@]}"; do
      echo "== fuzz $t (${CORVID_FUZZ_SECONDS:-60} s)"
      fuzz_one "$t" &
      pids+=($!)
    done
    for j in "${!pair[@]}"; do
      if ! wait "${pids[$j]}"; then
        echo "!! fuzz ${pair[$j]} found a fault:"
        failed=1
      fi
      tail -n 12 "build-fuzz/logs/${pair[$j]}.log"
    done
  done
  if [ "$failed" != "0" ]; then
    echo "a fuzz target failed; its input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
fi
