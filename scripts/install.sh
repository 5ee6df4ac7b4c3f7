#!/usr/bin/env bash
# Builds every plug-in in every format and installs it where Linux hosts look:
# LV2 to ~/.lv2, VST3 to ~/.vst3, Standalone programs to ~/.local/bin.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$VH_ROOT/scripts/deps.sh"
configure -DVH_BUILD_TESTS=OFF -DVH_BUILD_BENCH=OFF
cmake --build "$VH_BUILD" -j "$VH_JOBS"
cmake --install "$VH_BUILD"
