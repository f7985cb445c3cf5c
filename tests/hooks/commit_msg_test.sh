#!/usr/bin/env bash
# The commit-msg hook against a table of messages: what it lets through and
# what it refuses.
set -euo pipefail
hook="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

long_subject="$(printf 'x%.0s' {1..73})"
japanese_subject="$(printf 'あ%.0s' {1..72})"  # 72 characters, 216 bytes
failures=0
check() {
  local expected="$1" what="$2" message="$3"
  printf '%b' "$message" >"$work/message"
  local got=refused
  if "$hook" "$work/message" 2>"$work/stderr"; then
    got=accepted
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what: $got, expected $expected; $(cat "$work/stderr")"
    failures=$((failures + 1))
  fi
}

check accepted 'subject, blank line, body' 'Subject\n\nWhy it changed.\n'
check accepted 'a subject of 72 Japanese characters' "$japanese_subject\n\nWhy.\n"
check accepted 'comment lines and the scissors part ignored' \
  '\nSubject\n\n# Please enter the message\nWhy.\n# ------------------------ >8 ------------------------\n# Conflicts:\n'
check accepted 'CRLF line ends' 'Subject\r\n\r\nWhy.\r\n'
check refused 'no body' 'Subject only\n'
check refused 'only comments after the subject' 'Subject\n\n# Please enter the message\n'
check refused 'no blank line after the subject' 'Subject\nWhy.\n'
check refused 'a subject of 73 characters' "$long_subject\n\nWhy.\n"
check refused 'an empty message' ''
check refused 'conflict lines left in a merge' 'Merge branch main\n\nWhy.\n\n# Conflicts:\n#\tengine/a.cpp\n'

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "commit-msg hook: every case as expected"
