#!/usr/bin/env bash
# Installs the npm packages of web/package-lock.json into web/node_modules
# when they are missing or older than the lock: fflate (vendored into the
# page) and the browser test's playwright-core and axe-core. Debian's npm is
# installed where the machine's Node came without one.
set -euo pipefail
web="$(cd "$(dirname "$0")/../../web" && pwd)"
if ! command -v npm >/dev/null; then
  bash "$(dirname "$0")/../install-deps.sh" npm
fi
stamp="$web/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$web/package-lock.json" -nt "$stamp" ]; then
  (cd "$web" && npm ci --no-audit --no-fund)
fi
