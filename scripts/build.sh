#!/usr/bin/env bash
# Installs what is missing, configures and builds one variant: debug (default), release,
# asan, tsan or fuzz. Extra arguments go to cmake --build, e.g. scripts/build.sh fuzz --target fuzzers
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-debug}
shift || true
bash scripts/setup.sh
cmake --preset "$variant" >/dev/null
cmake --build --preset "$variant" "$@"
