#!/usr/bin/env bash
# The Windows installer under Wine, as a user would meet it, in a new Wine
# prefix of its own: a silent install (/S) puts both programs, the read-me
# and the licences into the user's programs folder, a Start-menu entry
# "MivoChord 音量変換" and an uninstall entry (Apps & features) under
# HKEY_CURRENT_USER, all without administrator rights; both programs start
# from there; the silent uninstall removes every file, folder, shortcut and
# key the install added.
#   installer_test.sh SETUP.exe
set -euo pipefail
setup=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export MIVO_WINE_ROOT="$work/wine"
. "$root/scripts/lib/wine-env.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/checks.sh"

mivo_wine_prepare
app=MivoChord_Volume_Converter
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$app
# Wine's user folders, as Windows paths and as Unix paths.
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
folder=$(winepath -u "$local_app_data\\Programs\\$app" 2>/dev/null)
start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)

snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort)
}
before=$(snapshot)

wine "$setup" /S >/dev/null 2>&1 || fail "the silent install exits with $?"
wineserver -w
for file in "$app.exe" mivo-convert.exe README.txt LICENSE.txt uninstall.exe licenses/wxWidgets/licence.txt \
            licenses/GPL-3.txt; do
  [ -f "$folder/$file" ] || fail "not installed: $local_app_data\\Programs\\$app\\$file"
done
[ -f "$start_menu/MivoChord 音量変換.lnk" ] || fail "no Start-menu entry \"MivoChord 音量変換\""
# reg export writes UTF-16, whatever the console's code page.
wine reg export "$key" "$(winepath -w "$work/key.reg" 2>/dev/null)" >/dev/null 2>&1 || fail "no uninstall key $key"
entry=$(iconv -f UTF-16 -t UTF-8 "$work/key.reg" 2>/dev/null | tr -d '\r')
for value in '"DisplayName"="MivoChord 音量変換"' '"DisplayVersion"="1' '"Publisher"=' \
             '"UninstallString"=".*uninstall\.exe' '"QuietUninstallString"=".*/S"' '"DisplayIcon"='; do
  grep -q "$value" <<<"$entry" || fail "the uninstall key has no $value: $entry"
done
# Nothing went where only an administrator may write.
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$app >/dev/null 2>&1 &&
  fail "an uninstall key under HKEY_LOCAL_MACHINE"

# Both programs start from the installed place: mivo-convert converts, the
# desktop program shows its window.
version=$(wine "$folder/mivo-convert.exe" --version 2>/dev/null | tr -d '\r')
[ -n "$version" ] || fail "the installed mivo-convert.exe does not run"
if command -v xvfb-run >/dev/null; then
  # A new server, on the virtual display: the running one has none.
  wineserver -k || true
  wineserver -w
  WINEDEBUG=-all timeout 60 xvfb-run -a bash -c '
    wine "$1" >/dev/null 2>&1 &
    for _ in $(seq 60); do
      xdotool search --name "^$2\$" >/dev/null 2>&1 && { wineserver -k; exit 0; }
      sleep 1
    done
    wineserver -k; exit 1' _ "$folder/$app.exe" "$app" || fail "the installed $app.exe shows no window"
  wineserver -w
fi

wine "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall exits with $?"
# The uninstaller runs from a copy of itself in the temporary folder and
# returns at once: wait for it.
wineserver -w
after=$(snapshot)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '/Temp' -e '/temp' || true)
[ -z "$left" ] || fail "left behind by the uninstall: $left"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there"

finish_checks "installer: installs for the user alone, runs ($version) and uninstalls without a trace"
