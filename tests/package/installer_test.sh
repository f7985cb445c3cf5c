#!/usr/bin/env bash
# The Windows installer under Wine, as a user would meet it, in a new Wine
# prefix of its own: a silent install (/S) puts both programs, the read-me
# and the licences into the user's programs folder, a Start-menu entry
# "MivoChord 音量変換" and an uninstall entry (Apps & features) under
# HKEY_CURRENT_USER, all without administrator rights; both programs start
# from there; the silent uninstall removes every file, folder, shortcut and
# key the install added. Then the three cases where an install or an
# uninstall must refuse or follow the first install:
# - an upgrade over the running program ends with status 2 and changes
#   nothing; once the program is closed, it goes through;
# - a silent uninstall while the program runs changes nothing, and ends with
#   status 2 (seen when run in place, with _?=: run as uninstall.exe /S, the
#   uninstaller hands over to a copy of itself and returns at once);
# - after an install into a folder of the user's (/D=), an upgrade goes into
#   that folder, and the uninstall removes it from there.
#   installer_test.sh SETUP.exe
set -euo pipefail
setup=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export MIVO_WINE_ROOT="$work/wine"
. "$root/scripts/lib/wine-env.sh"
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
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
for file in "$app.exe" mivo-convert.exe README.txt LICENSE.txt uninstall.exe licenses/README.txt \
            licenses/wxWidgets/licence.txt licenses/common-licenses/GPL-3.txt; do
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

# --- The program running: an upgrade and an uninstall change nothing ------
# Everything an install or uninstall could change: the files under C: and
# their contents, and the uninstall key (not the temporary folder, where the
# uninstaller copies itself).
state() {
  snapshot | grep -v -e '/Temp' -e '/temp'
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -type f -path '*/Programs/*' -print0 |
     LC_ALL=C sort -z | xargs -0 sha256sum)
  rm -f "$work/state.reg"
  wine reg export "$key" "$(winepath -w "$work/state.reg" 2>/dev/null)" >/dev/null 2>&1 &&
    iconv -f UTF-16 -t UTF-8 "$work/state.reg"
}
# Until the uninstaller's copy of itself (Un_A.exe) has ended.
wait_for_uninstaller_copy() {
  for _ in $(seq 120); do
    pgrep -f 'Un_A\.exe' >/dev/null || return 0
    sleep 0.5
  done
  return 1
}
if command -v Xvfb >/dev/null; then
  # A display of its own for the program, and a Wine server that uses it.
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wine "$folder/$app.exe" >/dev/null 2>&1 &
  shown=no
  for _ in $(seq 60); do
    xdotool search --name "^$app\$" >/dev/null 2>&1 && { shown=yes; break; }
    sleep 1
  done
  [ "$shown" = yes ] || fail "the installed $app.exe shows no window on $DISPLAY"
  running=$(state)

  status=0
  wine "$setup" /S >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "an upgrade over the running program exits with $status, not 2"
  [ "$(state)" = "$running" ] || fail "an upgrade over the running program changed the install"

  wine "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "uninstall.exe /S did not hand over to its copy"
  wait_for_uninstaller_copy || fail "the uninstaller's copy has not ended"
  [ "$(state)" = "$running" ] || fail "a silent uninstall while the program runs changed the install"
  status=0
  wine "$folder/uninstall.exe" /S "_?=$(winepath -w "$folder" 2>/dev/null)" >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "a silent uninstall in place while the program runs exits with $status, not 2"
  [ "$(state)" = "$running" ] || fail "a silent uninstall in place while the program runs changed the install"

  # Closed, the upgrade goes through.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wine "$setup" /S >/dev/null 2>&1 || fail "the upgrade after the program was closed exits with $?"
  wineserver -w
  [ -f "$folder/$app.exe" ] && wine reg query "$key" >/dev/null 2>&1 || fail "the upgrade left no install"
else
  fail "no Xvfb: the cases with the program running are not checked"
fi

wine "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall exits with $?"
# The uninstaller runs from a copy of itself in the temporary folder and
# returns at once: wait for it.
wineserver -w
after=$(snapshot)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '/Temp' -e '/temp' || true)
[ -z "$left" ] || fail "left behind by the uninstall: $left"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there"

# --- An upgrade after an install into the user's own folder ---------------
# (No space in it: wine would quote the argument, and NSIS takes /D= unquoted.)
own_windows='C:\MusicTools\MivoChord'
own=$(winepath -u "$own_windows" 2>/dev/null)
wine "$setup" /S "/D=$own_windows" >/dev/null 2>&1 || fail "the install into $own_windows exits with $?"
wineserver -w
[ -f "$own/$app.exe" ] || fail "the install with /D= did not go into $own_windows"
wine "$setup" /S >/dev/null 2>&1 || fail "the upgrade exits with $?"
wineserver -w
[ -e "$folder" ] && fail "the upgrade went into $local_app_data\\Programs\\$app, not the first install's folder"
[ -f "$own/$app.exe" ] || fail "the upgrade removed the program from $own_windows"
rm -f "$work/key.reg"
wine reg export "$key" "$(winepath -w "$work/key.reg" 2>/dev/null)" >/dev/null 2>&1
grep -qF '"InstallLocation"="C:\\MusicTools\\MivoChord"' <(iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r') ||
  fail "the uninstall key does not name $own_windows: $(iconv -f UTF-16 -t UTF-8 "$work/key.reg")"
wine "$own/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall from $own_windows exits with $?"
wineserver -w
[ -e "$own" ] && fail "the uninstall left $own_windows behind"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there after the uninstall from $own_windows"

finish_checks "installer: installs for the user alone, runs ($version) and uninstalls without a trace; \
refuses while the program runs; upgrades into the first install's folder"
