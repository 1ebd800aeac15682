#!/usr/bin/env bash
# Configures and builds Tessarom into a build folder (default: build/); the program folder is
# BUILD/program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-posix.cmake"
cmake --build "$build" -j"$(nproc)"
