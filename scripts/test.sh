#!/usr/bin/env bash
# Builds everything (plug-ins, test product, tests) and runs the whole test suite through CTest,
# then the in-process tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/sanitize.sh; VH_SANITIZERS=0 leaves that leg out, for quick local runs), and the arm64
# leg (scripts/test-arm64.sh: dsp/ and its kernel tests cross-built, run under qemu; VH_ARM64=0
# leaves it out).
# Each phase prints its wall-clock and CPU seconds.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$VH_ROOT/scripts/deps.sh"
configure -DVH_BUILD_TESTS=ON -DVH_BUILD_BENCH=ON
cmake --build "$VH_BUILD" -j "$VH_JOBS"
phase_done "build"
(cd "$VH_BUILD" && ctest --output-on-failure -j "$VH_JOBS" --timeout 900)
phase_done "tests"
if [ "${VH_ARM64:-1}" = 1 ]; then
  "$VH_ROOT/scripts/test-arm64.sh"
fi
if [ "${VH_SANITIZERS:-1}" = 1 ]; then
  "$VH_ROOT/scripts/sanitize.sh" address
fi
