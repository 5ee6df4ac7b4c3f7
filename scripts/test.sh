#!/usr/bin/env bash
# Builds everything (plug-ins, test product, tests) and runs the whole test suite through CTest.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$VH_ROOT/scripts/deps.sh"
configure -DVH_BUILD_TESTS=ON -DVH_BUILD_BENCH=ON
cmake --build "$VH_BUILD" -j "$VH_JOBS"
cd "$VH_BUILD"
ctest --output-on-failure -j "$VH_JOBS" --timeout 900
