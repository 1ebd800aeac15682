#!/usr/bin/env bash
# Builds Tessarom and runs every test under Wine in the build folder's own session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/tools/build.sh" "$build"
"$root/tools/wine-session.sh" "$build" ctest --test-dir "$build" -j8 --output-on-failure --timeout 900 --repeat until-pass:2
