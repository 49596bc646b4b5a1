#!/usr/bin/env bash
# Builds the release variant and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
program=build-release/bin/TavistoUx
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Built everything into build-release/bin; the main program TavistoUx is not part of the build yet."
