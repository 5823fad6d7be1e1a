#!/usr/bin/env bash
# Installs the packages, configures and builds into the build folder B (or $KV_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build=${KV_BUILD_DIR:-$top/B}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KV_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build"
