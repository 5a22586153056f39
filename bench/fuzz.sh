#!/usr/bin/env bash
# A fuzzing campaign: bench/fuzz.sh TARGET SECONDS [extra libFuzzer flags]
# TARGET is one of header_load card_analysis backup_analysis frame_decode
# history_stream. Builds the CORVID_FUZZ configuration in build-fuzz (clang),
# runs the target on a working corpus (build-fuzz/corpus/TARGET, started from
# fuzz/corpus/TARGET) for SECONDS seconds, one job, and prints libFuzzer's final
# figures. Crash, timeout and leak inputs land in build-fuzz/artifacts/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET="${1:?usage: bench/fuzz.sh TARGET SECONDS}"
SECONDS_TO_RUN="${2:?usage: bench/fuzz.sh TARGET SECONDS}"
shift 2
BUILD="${CORVID_FUZZ_BUILD:-build-fuzz}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVID_FUZZ=ON >/dev/null
fi
if [ "${CORVID_FUZZ_SKIP_BUILD:-0}" != "1" ]; then
  cmake --build "$BUILD" --target "fuzz_$TARGET" -j "${CORVID_FUZZ_BUILD_JOBS:-2}" >/dev/null
fi
CORPUS="$BUILD/corpus/$TARGET"
ARTIFACTS="$BUILD/artifacts/$TARGET"
mkdir -p "$CORPUS" "$ARTIFACTS"
# -timeout: an input that takes this long is a hang; -rss_limit_mb keeps one input
# from taking the machine; leaks are reported at exit of each input.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  "$BUILD/fuzz_$TARGET" "$CORPUS" "fuzz/corpus/$TARGET" \
  -max_total_time="$SECONDS_TO_RUN" -timeout=30 -rss_limit_mb=2560 -max_len=131072 \
  -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$@"
