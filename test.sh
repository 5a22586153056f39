#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in a Release build,
# then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# and, when asked for, the threaded tests under ThreadSanitizer (CORVID_TSAN_RUN=1)
# and each fuzz target briefly on its corpus (CORVID_FUZZ_RUN=1; CORVID_FUZZ_SECONDS
# sets the time per target, default 60). CORVID_SKIP_SANITIZERS=1 skips the sanitizer runs.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS="$(nproc)"

echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$JOBS"
echo "== release tests"
ctest --preset release -j "$JOBS"

if [ "${CORVID_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== asan+ubsan build"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$JOBS"
  echo "== asan+ubsan tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j "$JOBS"
fi

if [ "${CORVID_SKIP_SANITIZERS:-0}" != "1" ] && [ "${CORVID_TSAN_RUN:-0}" = "1" ]; then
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
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --preset tsan -j "$JOBS" -R "^($SUITES)\\."

fi

if [ "${CORVID_FUZZ_RUN:-0}" = "1" ]; then
  # Each libFuzzer target for a short fixed time on a copy of its seed corpus; a
  # crash, hang or leak fails the run and leaves its input in build-fuzz/artifacts/.
  echo "== fuzz build"
  export CORVID_FUZZ_BUILD_JOBS="$JOBS"
  for t in header_load card_analysis backup_analysis frame_decode history_stream; do
    echo "== fuzz $t (${CORVID_FUZZ_SECONDS:-60} s)"
    nice bench/fuzz.sh "$t" "${CORVID_FUZZ_SECONDS:-60}" 2>&1 | tail -n 12
  done
fi
