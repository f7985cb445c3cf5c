#!/usr/bin/env bash
# The Windows installer under Wine, as a user would meet it, in a new Wine
# prefix of its own: a silent install (/S) puts both programs, the read-me
# and the licences into the user's programs folder, a Start-menu entry
# "MivoChord 音量変換" and an uninstall entry (Apps & features) under
# HKEY_CURRENT_USER, all without administrator rights; both programs start
# from there; the registered quiet uninstall ends with status 0 once it is
# done and removes every file, folder, shortcut and key the install added,
# and its copy in the temporary folder. Then the cases where an install or
# an uninstall must refuse or follow the first install:
# - an upgrade over the running program ends with status 2 and changes
#   nothing; once the program is closed, it goes through;
# - an uninstall while the program runs changes nothing: the registered
#   quiet uninstall ends with status 2; a plain uninstall.exe /S hands over
#   to a copy of itself (~nsuA.tmp\Un.exe) and returns at once, and its copy
#   changes nothing either;
# - a file of the install held open by another program: a silent upgrade
#   (README.txt held) and the quiet uninstall (licenses\zlib.txt held) end
#   with status 2 and change nothing;
# - after an install into a folder of the user's (/D=) that holds a file of
#   the user's in licenses\, an upgrade goes into that folder, and the
#   uninstall removes the installer's files from there and keeps the user's;
#   an install into a /D= folder whose parent it made removes that parent too.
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
             '"UninstallString"=".*uninstall\.exe' '"QuietUninstallString"=".*uninstall\.exe\\" /S _?=' '"DisplayIcon"='; do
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
# Until the uninstaller's copy of itself (~nsuA.tmp\Un.exe, as NSIS names
# it) has started and ended.
wait_for_uninstaller_copy() {
  local started=no
  for _ in $(seq 120); do
    if pgrep -f 'nsu[0-9A-Z]*\.tmp.Un\.exe' >/dev/null; then
      started=yes
    elif [ "$started" = yes ] || [ -n "$(find "$WINEPREFIX/drive_c" -path '*nsu*.tmp/Un.exe' -newer "$1" 2>/dev/null)" ]; then
      return 0
    fi
    sleep 0.25
  done
  return 1
}
# The registered quiet uninstall, run as a deployment tool runs it; its
# status.
quiet_uninstall() {
  local quiet exe rest args
  quiet=$(wine reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
          sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
  [ -n "$quiet" ] || { echo "no QuietUninstallString" >&2; return 99; }
  exe=$(sed 's/^"\([^"]*\)".*/\1/' <<<"$quiet")
  rest=$(sed 's/^"[^"]*" *//' <<<"$quiet")
  # Options, then _?= and the folder, which may hold spaces.
  read -r -a args <<<"${rest%%_\?=*}"
  [[ "$rest" == *'_?='* ]] && args+=("_?=${rest#*_\?=}")
  wine "$exe" "${args[@]}" >/dev/null 2>&1
}
# A program that holds a file open (its argument) for reading, denying
# others to write or delete it, as an editor or a viewer may; it runs until
# the Wine server is stopped.
cat >"$work/hold.nsi" <<'NSI'
Target amd64-unicode
OutFile "hold.exe"
RequestExecutionLevel user
SilentInstall silent
!include "FileFunc.nsh"
Section
  ${GetParameters} $1
  FileOpen $0 "$1" r
  Sleep 600000
SectionEnd
NSI
(cd "$work" && makensis -V1 hold.nsi >/dev/null) || fail "the program that holds a file open does not build"
hold_open() {
  wine "$work/hold.exe" "$(winepath -w "$1" 2>/dev/null)" >/dev/null 2>&1 &
  sleep 2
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

  touch "$work/before-plain-uninstall"
  wine "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "uninstall.exe /S did not hand over to its copy"
  wait_for_uninstaller_copy "$work/before-plain-uninstall" || fail "the uninstaller's copy did not start and end"
  [ "$(state)" = "$running" ] || fail "a plain uninstall.exe /S while the program runs changed the install"
  status=0
  quiet_uninstall || status=$?
  [ "$status" = 2 ] || fail "the quiet uninstall while the program runs exits with $status, not 2"
  [ "$(state)" = "$running" ] || fail "the quiet uninstall while the program runs changed the install"

  # Closed, the upgrade goes through.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wine "$setup" /S >/dev/null 2>&1 || fail "the upgrade after the program was closed exits with $?"
  wineserver -w
  [ -f "$folder/$app.exe" ] && wine reg query "$key" >/dev/null 2>&1 || fail "the upgrade left no install"
else
  fail "no Xvfb: the cases with the program running are not checked"
fi

# --- A file of the install held open by another program ----------------------
installed=$(state)
hold_open "$folder/README.txt"
status=0
wine "$setup" /S >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "an upgrade with README.txt held open exits with $status, not 2"
[ "$(state)" = "$installed" ] || fail "an upgrade with README.txt held open changed the install"
wineserver -k >/dev/null 2>&1 || true
wineserver -w
hold_open "$folder/licenses/zlib.txt"
status=0
quiet_uninstall || status=$?
[ "$status" = 2 ] || fail "the quiet uninstall with licenses\\zlib.txt held open exits with $status, not 2"
[ "$(state)" = "$installed" ] || fail "the quiet uninstall with licenses\\zlib.txt held open changed the install"
wineserver -k >/dev/null 2>&1 || true
wineserver -w

# --- The quiet uninstall: status 0, once nothing is left ---------------------
temp_before=$(cd "$WINEPREFIX/drive_c" && find . -ipath '*/temp/*' | LC_ALL=C sort)
status=0
quiet_uninstall || status=$?
[ "$status" = 0 ] || fail "the quiet uninstall exits with $status"
# What it leaves for a moment after it ended (its own file, the folders).
wineserver -w
after=$(snapshot)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '/Temp' -e '/temp' || true)
[ -z "$left" ] || fail "left behind by the uninstall: $left"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there"
temp_left=$(comm -13 <(echo "$temp_before") <(cd "$WINEPREFIX/drive_c" && find . -ipath '*/temp/*' | LC_ALL=C sort))
[ -z "$temp_left" ] || fail "left in the temporary folder by the quiet uninstall: $temp_left"

# --- An upgrade after an install into the user's own folder ---------------
# (No space in it: wine would quote the argument, and NSIS takes /D= unquoted.)
# The folder is there, with a file of the user's where the licences go.
own_windows='C:\Musik'
own=$(winepath -u "$own_windows" 2>/dev/null)
mkdir -p "$own/licenses"
echo "my own notes" >"$own/licenses/my-own-notes.txt"
wine "$setup" /S "/D=$own_windows" >/dev/null 2>&1 || fail "the install into $own_windows exits with $?"
wineserver -w
[ -f "$own/$app.exe" ] || fail "the install with /D= did not go into $own_windows"
wine "$setup" /S >/dev/null 2>&1 || fail "the upgrade exits with $?"
wineserver -w
[ -e "$folder" ] && fail "the upgrade went into $local_app_data\\Programs\\$app, not the first install's folder"
[ -f "$own/$app.exe" ] || fail "the upgrade removed the program from $own_windows"
rm -f "$work/key.reg"
wine reg export "$key" "$(winepath -w "$work/key.reg" 2>/dev/null)" >/dev/null 2>&1
grep -qF '"InstallLocation"="C:\\Musik"' <(iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r') ||
  fail "the uninstall key does not name $own_windows: $(iconv -f UTF-16 -t UTF-8 "$work/key.reg")"
status=0
quiet_uninstall || status=$?
[ "$status" = 0 ] || fail "the quiet uninstall from $own_windows exits with $status"
wineserver -w
[ "$(cd "$own" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./licenses ./licenses/my-own-notes.txt " ] ||
  fail "the uninstall from $own_windows left, of the user's folder: $(cd "$own" && find . | tr '\n' ' ')"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there after the uninstall from $own_windows"

# --- An install into a /D= folder whose parent it made ------------------------
made_windows='C:\MusicTools\MivoChord'
wine "$setup" /S "/D=$made_windows" >/dev/null 2>&1 || fail "the install into $made_windows exits with $?"
wineserver -w
[ -f "$(winepath -u "$made_windows" 2>/dev/null)/$app.exe" ] || fail "the install did not go into $made_windows"
status=0
quiet_uninstall || status=$?
[ "$status" = 0 ] || fail "the quiet uninstall from $made_windows exits with $status"
wineserver -w
[ -e "$(winepath -u 'C:\MusicTools' 2>/dev/null)" ] && fail "the uninstall left C:\\MusicTools, which the install made"

finish_checks "installer: installs for the user alone, runs ($version) and uninstalls without a trace, \
telling its status; refuses while the program runs or a file is held; upgrades into the first install's \
folder; keeps the user's files"
