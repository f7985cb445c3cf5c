#!/usr/bin/env bash
# Builds the project and starts it: the desktop program, whose window takes
# .mid files dropped from the file manager. With files given, mivo-convert
# converts them instead, for batch use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ "$#" -eq 0 ]; then
  exec build/app/MivoChord_Volume_Converter
fi
exec build/cli/mivo-convert "$@"
