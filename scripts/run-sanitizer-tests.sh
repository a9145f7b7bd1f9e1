#!/usr/bin/env bash
# The sanitizer pass: the engine, the platform stand-ins and Losmark's core with their tests,
# built with clang-14 under AddressSanitizer and UndefinedBehaviorSanitizer, then run. The windows
# stay out. The build folder is build-fuzz/, which the fuzz harnesses (fuzz/run.sh) share.
set -euo pipefail
cd "$(dirname "$0")/.."
export DVWIN_SHUTDOWN_LOG=${DVWIN_SHUTDOWN_LOG:-$PWD/build-fuzz/shutdown-requests.log}
unset DVWIN_DISKS DVWIN_LETTERS DVWIN_FLOPPIES DVWIN_MESSAGE_LOG DVWIN_MESSAGE_ANSWERS DVWIN_PRINT_TO
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDV_FUZZ=ON -DDV_BUILD_TESTS=ON > /dev/null
cmake --build build-fuzz
export ASAN_OPTIONS=detect_stack_use_after_return=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" --timeout 600
