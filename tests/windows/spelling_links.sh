#!/usr/bin/env bash
# Gives the Windows tests' temporary folder two more names in the Wine
# prefix: a drive letter of its own and a folder link C:\LINK to it, both
# links in the prefix as Wine keeps them (dosdevices/ holds the drives).
# The tests of file identity spell one file through each.
#
# Usage: spelling_links.sh DRIVE_LETTER LINK_NAME
set -euo pipefail
drive=$(tr 'A-Z' 'a-z' <<<"$1")
link=$2
. "$(dirname "$0")/../../scripts/lib/wine-env.sh"

temporary=$(winepath -u "$(wine cmd /c 'echo %TEMP%' | tr -d '\r')")
temporary=$(realpath "$temporary")
[ -d "$temporary" ] || { echo "spelling_links.sh: no temporary folder at $temporary" >&2; exit 1; }
ln -sfn "$temporary" "$WINEPREFIX/dosdevices/$drive:"
ln -sfn "$temporary" "$WINEPREFIX/drive_c/$link"
