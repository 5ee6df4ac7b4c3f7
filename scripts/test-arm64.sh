#!/usr/bin/env bash
# The arm64 leg: cross-builds dsp/ and the unit tests of its kernels (and any core or module file or
# unit test that builds without JUCE) for arm64 with Debian's cross compiler, and runs them under
# qemu-aarch64, so the vector kernels' NEON forms are built and checked against their scalar forms
# on every change. Installs what it needs (the cross compiler, the arm64 libraries through
# multiarch, qemu) as scripts/deps.sh does. Prints its time as a phase.
set -euo pipefail
source "$(dirname "$0")/env.sh"
build="${VH_BUILD_ARM64:-$VH_ROOT/build-arm64}"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  "${sudo_cmd[@]}" apt-get update -qq
fi
packages=(g++-aarch64-linux-gnu libhwy-dev:arm64 libgtest-dev:arm64 qemu-user-static)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Every candidate that preprocesses without JUCE (whose headers the cross build does not have).
cd "$VH_ROOT"
sources=()
for f in dsp/*.cpp core/*.cpp modules/*/*.cpp tests/unit/*/*.cpp; do
  if aarch64-linux-gnu-g++ -std=c++17 -I. -E "$f" -o /dev/null 2>/dev/null; then
    sources+=("$VH_ROOT/$f")
  fi
done
echo "arm64 leg: ${#sources[@]} files"
list=$(IFS=';'; echo "${sources[*]}")

cmake -S "$VH_ROOT/tests/arm64" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$VH_ROOT/cmake/aarch64-linux-gnu.cmake" -DVH_ARM64_SOURCES="$list" > /dev/null
cmake --build "$build" -j "$VH_JOBS"
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64)
QEMU_LD_PREFIX=/usr/aarch64-linux-gnu "$qemu" "$build/vh_arm64_tests" --gtest_brief=1
phase_done "arm64 leg (cross-built, under qemu)"
