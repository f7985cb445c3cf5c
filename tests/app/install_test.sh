#!/usr/bin/env bash
# cmake --install puts the desktop program, mivo-convert, the desktop entry
# and the hicolor icons in place, and the entry names what was installed.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

source "$(dirname "$0")/../support/checks.sh"

name=MivoChord_Volume_Converter
entry=$prefix/share/applications/$name.desktop
for file in bin/$name bin/mivo-convert share/applications/$name.desktop \
            share/icons/hicolor/{16x16,32x32,48x48}/apps/$name.png; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/$name" ] || fail "the program is not executable"

if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not the installed program"
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "Icon=$icon_name is not installed"
    for key in 'Name' 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
        grep -q "^$key=." "$entry" || fail "the entry has no $key"
    done
    grep -q '^Exec=[^ ]* %F$' "$entry" || fail "the entry does not pass the opened files (%F)"
    grep -qx 'MimeType=audio/midi;audio/x-midi;' "$entry" || fail "the entry does not open MIDI files"
fi

finish_checks "install: 1 passed, 0 failed"
