#!/usr/bin/env bash
# Prints "COMMIT TIME" of the source tree it lies in: the full hash of its
# commit and the commit's time (seconds since 1970). From res/commit.txt when
# git archive filled it in (a source tarball or a forge's source zip, even
# unpacked inside another clone), from git in a clone. Fails, saying so, in a
# tree that is neither.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
read -r commit time <"$root/res/commit.txt" || true
if [[ "$commit" =~ ^[0-9a-f]{40}$ && "$time" =~ ^[0-9]+$ ]]; then
  echo "$commit $time"
elif [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git -C "$root" log -1 --format='%H %ct'
else
  echo "source-commit.sh: $root is neither a git clone nor unpacked from git archive (res/commit.txt):" \
       "its commit is not known" >&2
  exit 1
fi
