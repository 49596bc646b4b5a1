#!/usr/bin/env bash
# Builds one variant (debug by default) and runs every test. Extra arguments go to ctest,
# e.g. scripts/test.sh debug -R Numbers
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-debug}
shift || true
bash scripts/build.sh "$variant"
ctest --preset "$variant" -j "$(nproc)" --timeout 600 --progress "$@"
