#!/usr/bin/env bash
# Builds the program and runs the whole test suite headless.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
build=${KV_BUILD_DIR:-$top/B}
# QtWebEngine refuses its sandbox when run as root; only the tests lift it, never the program.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
cd "$build"
# Some tests look at painted web content and need a real X server; the rest run offscreen.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$(nproc)"
