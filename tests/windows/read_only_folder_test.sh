#!/usr/bin/env bash
# mivo-convert.exe in a folder that refuses new files: an old output there
# that may be written is rewritten in place, at one job and when it would
# have been written ahead; one that may not be written is refused, and the
# run stops there. Nothing else appears in the folder.
#
# On Windows such a folder is one whose access list denies adding files.
# Wine keeps no access list of its own: it asks the Unix side, so the folder
# refuses as Unix has it refuse, by its mode bits for an ordinary user and,
# for root (whom mode bits do not stop), by the immutable attribute (chattr
# +i), which refuses new entries and leaves the files in it writable. Either
# way the program meets the refusal Windows gives (ERROR_ACCESS_DENIED).
# Exits 77 (skipped) where neither can be had: root without the right to
# set the attribute, or a file system without it.
#
# Usage: read_only_folder_test.sh WINDOWS_EXE TEXTS_HEADER SAMPLE_MID
set -euo pipefail
windows_exe=$(realpath "$1")
texts_header=$2
sample=$3
. "$(dirname "$0")/../../scripts/lib/wine-env.sh"
echo "read-only-folder: mivo-convert.exe in a folder that refuses new files"

# The program's own texts, from their one definition.
text_of() {
  sed -n "s/^inline constexpr std::string_view $1 = \"\(.*\)\";$/\1/p" "$texts_header"
}
finished=$(text_of kFinishedText)
cannot_create=$(text_of kCannotCreateText)
[ -n "$finished" ] && [ -n "$cannot_create" ] || { echo "no texts found in $texts_header" >&2; exit 1; }

# On C:, where Wine adds nothing to standard error.
work=$(mktemp -d "$WINEPREFIX/drive_c/mivo-read-only-XXXXXX")
folder="$work/d"
let_in() {
  if [ "$(id -u)" = 0 ]; then chattr -i "$folder" 2>/dev/null || true; else chmod 755 "$folder" 2>/dev/null || true; fi
}
refuse_new_files() {
  if [ "$(id -u)" = 0 ]; then chattr +i "$folder" 2>/dev/null; else chmod 555 "$folder"; fi
}
trap 'let_in; rm -rf "$work"' EXIT
session=(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=)
run() {
  (cd "$work" && "${session[@]}" wine "$windows_exe" "$@" >"$work/out" 2>"$work/err")
}

# What a conversion of the sample gives, from a folder that lets it in.
mkdir "$folder"
cp "$sample" "$folder/a.mid"
run -j 1 d/a.mid || { echo "the sample does not convert: $(cat "$work/err")" >&2; exit 1; }
converted="$work/converted.mid"
mv "$folder/Mivo_a.mid" "$converted"
rm -rf "$folder"

passed=0
failed=0
check() {
  local label=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL $case_name: $label"; failed=$((failed + 1)); fi
}
same_bytes() { cmp -s "$1" "$2"; }

# Case: name, jobs, whether Mivo_b.mid may be written.
for row in "one job|1|yes" "written ahead|8|yes" "old output not writable|8|no"; do
  IFS='|' read -r case_name jobs writable <<<"$row"
  mkdir "$folder"
  for name in a b c; do
    cp "$sample" "$folder/$name.mid"
    echo "the old output" >"$folder/Mivo_$name.mid"
  done
  cp "$folder/Mivo_b.mid" "$work/old.mid"
  [ "$writable" = yes ] || chmod 444 "$folder/Mivo_b.mid"
  if ! refuse_new_files; then
    echo "read-only-folder: skipped: the folder cannot be made to refuse new files (chattr +i as root)"
    exit 77
  fi
  names_before=$(ls -A "$folder")
  status=0
  run -j "$jobs" d/a.mid d/b.mid d/c.mid || status=$?
  let_in
  check "nothing else in the folder" test "$(ls -A "$folder")" = "$names_before"
  check "Mivo_a.mid rewritten" same_bytes "$folder/Mivo_a.mid" "$converted"
  if [ "$writable" = yes ]; then
    check "exit status 0 (got $status: $(cat "$work/err"))" test "$status" = 0
    check "the finished text" test "$(cat "$work/out")" = "$finished"
    check "Mivo_b.mid rewritten" same_bytes "$folder/Mivo_b.mid" "$converted"
    check "Mivo_c.mid rewritten" same_bytes "$folder/Mivo_c.mid" "$converted"
  else
    check "exit status 1 (got $status)" test "$status" = 1
    check "the refusal" test "$(cat "$work/out")" = "$cannot_create"
    check "the refusal on standard error" test "$(cat "$work/err")" = "mivo-convert: d/b.mid: $cannot_create"
    check "Mivo_b.mid kept" same_bytes "$folder/Mivo_b.mid" "$work/old.mid"
    check "Mivo_c.mid kept" same_bytes "$folder/Mivo_c.mid" "$work/old.mid"
  fi
  for name in a b c; do
    check "$name.mid unchanged" same_bytes "$folder/$name.mid" "$sample"
  done
  chmod -R u+w "$folder"
  rm -rf "$folder"
done

echo "read-only-folder: $passed passed, $failed failed"
[ "$failed" = 0 ]
