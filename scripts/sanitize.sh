#!/usr/bin/env bash
# Sanitizer legs, each in a build directory of its own beside the normal one.
#   scripts/sanitize.sh [address]  AddressSanitizer + UndefinedBehaviorSanitizer: the framework, the
#                                  module areas and the products' code are built instrumented, and the
#                                  in-process test programs (unit, product and in-process conformance
#                                  tests: CTest label "inprocess") linked with them and run; their own
#                                  code stays plain (the normal build's objects when it has one). JUCE's
#                                  libraries stay as the normal build made them (ccache hits). The bundles and the
#                                  host tests are left out: they add JUCE's uninstrumented format
#                                  wrappers and long links, not code of ours, and would double the
#                                  leg. scripts/test.sh runs this leg after the normal suite, so CI does.
#   scripts/sanitize.sh thread     ThreadSanitizer: everything, JUCE included, is instrumented; the
#                                  unit tests are built and the threaded ones run (SCAN engine,
#                                  processor state, editor, the imager meter painting while audio runs).
#   scripts/sanitize.sh all        both legs.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$VH_ROOT/scripts/deps.sh"

leg="${1:-address}"
supp="$VH_ROOT/scripts/sanitizers"

# The tests that run threads of their own or across the message thread.
threaded_tests='ScanEngine*:ScanFinish*:ProcessorState*:ProcessorPrograms*:CompareSlots*:UiEditor*:CorrMeterThreads*'

address_leg() {
  local dir="${VH_BUILD}-asan"
  # Set before building: gtest_discover_tests runs the instrumented programs during the build.
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  # The test programs' own code is plain here, as in the normal build: when that build is
  # configured, its test programs are brought up to date and this build links their objects
  # (VH_SHARED_TEST_OBJECTS, cmake/VHSanitize.cmake) rather than compiling them again.
  local shared=""
  if [ -f "$VH_BUILD/build.ninja" ] && [ -d "$VH_BUILD/tests" ]; then
    cmake --build "$VH_BUILD" -j "$VH_JOBS" --target vh_inprocess_tests
    shared="$VH_BUILD"
  fi
  VH_BUILD="$dir" configure -DVH_SANITIZE=address -DVH_BUILD_TESTS=ON -DVH_BUILD_BENCH=OFF \
    "-DVH_SHARED_TEST_OBJECTS=$shared"
  cmake --build "$dir" -j "$VH_JOBS" --target vh_inprocess_tests
  phase_done "address leg: build"
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the in-process test programs"
  # Each program runs all its tests in one process (the normal suite runs them one by one): a
  # sanitized program takes longer to start than most single tests do to run. The programs are
  # the ones vh_inprocess_tests builds; they run side by side, each reporting in full on failure.
  local programs failed=0 p
  programs=$(cd "$dir/tests" && find . -maxdepth 1 -type f -executable \
               \( -name vh_unit_tests -o -name vh_midi_tests -o -name 'vh_product_tests_*' -o -name 'vh_conformance_*' \) \
               -printf '%f\n' | sort)
  mkdir -p "$dir/sanitized-runs"
  for p in $programs; do echo "$p"; done | xargs -P "$VH_JOBS" -I{} sh -c \
    'cd "$1/tests" && if timeout 1800 "./$2" --gtest_also_run_disabled_tests > "$1/sanitized-runs/$2.log" 2>&1;
     then echo "passed: $2"; else echo "FAILED: $2"; tail -n 200 "$1/sanitized-runs/$2.log"; exit 1; fi' _ "$dir" {} \
    || failed=1
  phase_done "address leg: tests"
  if [ "$failed" != 0 ]; then
    echo "== the address leg failed (logs in $dir/sanitized-runs/)" >&2
    exit 1
  fi
}

thread_leg() {
  local dir="${VH_BUILD}-tsan"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
  VH_BUILD="$dir" configure -DVH_SANITIZE=thread -DVH_BUILD_TESTS=ON -DVH_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$VH_JOBS" --target vh_unit_tests
  phase_done "thread leg: build"
  echo "== ThreadSanitizer: $threaded_tests"
  "$dir/tests/vh_unit_tests" --gtest_filter="$threaded_tests"
  phase_done "thread leg: tests"
}

case "$leg" in
  address) address_leg ;;
  thread)  thread_leg ;;
  all)     address_leg; thread_leg ;;
  *) echo "usage: $0 [address|thread|all]" >&2; exit 2 ;;
esac
