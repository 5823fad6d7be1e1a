#!/usr/bin/env bash
# Start-up to index page shown: the program's main window against a bare web view loading the
# same page, alternating runs in one script so both see the same machine. Prints the ratio.
#   bash B/bin/run_startup_bench.sh [RUNS]
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
folder="$bin/../kelvora"
runs=${1:-7}
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
t() { local s e; s=$(date +%s%N); "$bin/kvbench_startup" "$1" "$folder" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
t minimal >/dev/null; t app >/dev/null   # warm the file cache
app=(); min=()
for _ in $(seq "$runs"); do min+=("$(t minimal)"); app+=("$(t app)"); done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ma=$(median "${app[@]}"); mm=$(median "${min[@]}")
echo "startup to index page: program ${ma} ms, bare web view ${mm} ms (median of $runs)"
awk -v a="$ma" -v m="$mm" 'BEGIN { printf "ratio program/bare = %.2f (goal <= 1.30)\n", a / m }'
