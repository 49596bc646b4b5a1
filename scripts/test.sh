#!/usr/bin/env bash
# Builds one variant (debug by default) and runs every test. Extra arguments go to ctest,
# e.g. scripts/test.sh debug -R Numbers
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-debug}
shift || true
bash scripts/build.sh "$variant"
# Most tests spend their time waiting (for a simulated writer, the server on loopback, the
# window system), not computing: two per core, and at least eight, keep a small machine busy.
cores=$(nproc)
jobs=${CTEST_PARALLEL_LEVEL:-$((cores * 2 > 8 ? cores * 2 : 8))}
ctest --preset "$variant" -j "$jobs" --timeout 600 --progress "$@"
