#!/usr/bin/env bash
# Builds the project and runs it: mivo-convert on the files given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/cli/mivo-convert "$@"
