#!/usr/bin/env bash
# mivo-convert.exe under Wine must do exactly what the Linux build does: for
# every sample file, the same standard output and error, byte for byte, the
# same exit status and the same output file (or none); the same for a batch
# of all samples in one run, with -k, for the report of them all (text and JSON), for
# a missing file and a name that is not
# ".mid", for --help, -h, --version, an unknown option, a name after --
# and no arguments. Both programs run in a Japanese session (their own texts)
# and, for the cases whose texts differ by language, in an English one.
#
# Usage: compare_cli_test.sh WINDOWS_EXE LINUX_PROGRAM SAMPLE_FOLDER
set -euo pipefail
windows_exe=$(realpath "$1")
linux_program=$(realpath "$2")
samples=$3
. "$(dirname "$0")/../../scripts/lib/wine-env.sh"

# The Windows side works on C:, where Wine adds nothing to standard error.
windows_dir=$(mktemp -d "$WINEPREFIX/drive_c/mivo-compare-XXXXXX")
linux_dir=$(mktemp -d)
results=$(mktemp -d)
trap 'rm -rf "$windows_dir" "$linux_dir" "$results"' EXIT

# The locale of both programs: Linux reads the variables, Wine makes the
# user's interface language from them (English where it has no such locale).
japanese=(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=)
english=(env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 LANGUAGE=)
session=("${japanese[@]}")
language=Japanese

failures=0
fail() {
  echo "FAIL ($language) $*"
  failures=$((failures + 1))
}

# Runs both programs with the same arguments, each in its own folder holding
# the same files, and compares what they print, return and leave behind.
compare() {
  local label=$1
  shift
  compare_spelt "$label" "$@" "$windows_spelling" "$@"
}

# The same, with the Windows program given its own spelling of the
# arguments: compare_spelt LABEL LINUX_ARGUMENTS... "$windows_spelling"
# WINDOWS_ARGUMENTS...
windows_spelling=':windows spelling:'
compare_spelt() {
  local label=$1
  shift
  local linux_arguments=() windows_arguments=()
  while [ "$1" != "$windows_spelling" ]; do
    linux_arguments+=("$1")
    shift
  done
  shift
  windows_arguments=("$@")
  local linux_status=0 windows_status=0
  (cd "$linux_dir" && "${session[@]}" "$linux_program" "${linux_arguments[@]}" >"$results/linux.out" \
    2>"$results/linux.err") || linux_status=$?
  (cd "$windows_dir" && "${session[@]}" wine "$windows_exe" "${windows_arguments[@]}" >"$results/windows.out" \
    2>"$results/windows.err") || windows_status=$?
  [ "$linux_status" = "$windows_status" ] || fail "$label: exit status $linux_status on Linux, $windows_status under Wine"
  cmp -s "$results/linux.out" "$results/windows.out" || fail "$label: standard output differs:" \
    "$(od -c "$results/linux.out" | head -3)" "/" "$(od -c "$results/windows.out" | head -3)"
  cmp -s "$results/linux.err" "$results/windows.err" || fail "$label: standard error differs:" \
    "$(head -c 300 "$results/linux.err")" "/" "$(head -c 300 "$results/windows.err")"
  # The same files, with the same bytes, in both folders.
  local listing_linux listing_windows
  listing_linux=$(cd "$linux_dir" && ls -A)
  listing_windows=$(cd "$windows_dir" && ls -A)
  [ "$listing_linux" = "$listing_windows" ] || fail "$label: different files left:" \
    "$(diff <(echo "$listing_linux") <(echo "$listing_windows") | head -5)"
  local name
  while IFS= read -r name; do
    [ -n "$name" ] && [ -f "$windows_dir/$name" ] && ! cmp -s "$linux_dir/$name" "$windows_dir/$name" &&
      fail "$label: $name differs"
  done <<<"$listing_linux"
  return 0
}

# Both folders start empty, then get copies of the given samples.
fresh_folders() {
  find "$linux_dir" "$windows_dir" -mindepth 1 -delete
  local sample
  for sample in "$@"; do
    cp "$sample" "$linux_dir/"
    cp "$sample" "$windows_dir/"
  done
}

# The cases whose texts are the program's own, run in each session.
compare_texts() {
  compare "--help" --help
  compare "-h" -h
  compare "--version" --version
  compare "an unknown option" -x.mid
  compare "a name after --" -- -x.mid

  # "/?" is Windows' own spelling of --help.
  windows_status=0
  (cd "$windows_dir" && "${session[@]}" wine "$windows_exe" "/?" >"$results/windows.out" 2>"$results/windows.err") ||
    windows_status=$?
  "${session[@]}" "$linux_program" --help >"$results/linux.out"
  [ "$windows_status" = 0 ] && cmp -s "$results/linux.out" "$results/windows.out" && [ ! -s "$results/windows.err" ] ||
    fail "/?: status $windows_status, not the help text"
  compare "no arguments"
  compare "a missing file" missing.mid
  compare "a name that is not .mid" song.txt
}

compare_texts
language=English session=("${english[@]}")
fresh_folders
compare_texts
language=Japanese session=("${japanese[@]}")

count=0
for sample in "$samples"/*.mid; do
  name=$(basename "$sample")
  fresh_folders "$sample"
  compare "$name" "$name"
  count=$((count + 1))
done

# A drive-relative name: C:NAME is NAME in drive C's current folder, which
# is the Windows folder here, and its output is Mivo_NAME there, as NAME
# alone gives on Linux (not a file "Mivo_C" with a stream NAME).
fresh_folders "$samples/test-c-major-scale.mid"
compare_spelt "a drive-relative name" test-c-major-scale.mid "$windows_spelling" C:test-c-major-scale.mid

# All samples in one run: it stops at the same first failure on both.
fresh_folders "$samples"/*.mid
names=()
for sample in "$samples"/*.mid; do
  names+=("$(basename "$sample")")
done
compare "all samples in one run" "${names[@]}"
# All samples with -k: every good one converted, each failure on standard error.
fresh_folders "$samples"/*.mid
compare "all samples with -k" -k "${names[@]}"
# The report of every sample, which writes nothing, in both forms.
fresh_folders "$samples"/*.mid
compare "the report of all samples" --report "${names[@]}"
compare "the JSON report of all samples" --report=json "${names[@]}"
language=English session=("${english[@]}")
fresh_folders "$samples"/*.mid
compare "all samples in one run" "${names[@]}"
fresh_folders "$samples"/*.mid
compare "the report of all samples" --report "${names[@]}"

echo "$count samples compared, $failures differences"
[ "$failures" -eq 0 ]
