#!/usr/bin/env bash
# The Wine environment of the Windows tests. Source it (". scripts/lib/wine-env.sh")
# to get the variables below and a prepared prefix, or run it with a program
# and its arguments to start that program under Wine in this environment
# (ctest does so: it is the build's CMAKE_CROSSCOMPILING_EMULATOR).
#
# Set on sourcing:
#   MIVO_WINE_ROOT    where everything of Wine lives; default build-windows/wine
#                     of this clone (set it beforehand to use another place)
#   WINEPREFIX        $MIVO_WINE_ROOT/prefix, prepared once with `wineboot -i`
#   WINEDEBUG         -all: no debug channels on the tests' standard error
#   WINEDLLOVERRIDES  mscoree and mshtml off, so wineboot asks to install
#                     neither Mono nor Gecko
#
# Wine takes a process's ANSI code page from its Unix locale: C.UTF-8 gives
# 1252, ja_JP.UTF-8 gives 932, and the manifest's activeCodePage UTF-8 gives
# 65001 whatever the locale. For code page 932 run a program with
#   LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine PROGRAM
# or, through this script, with MIVO_WINE_LANG=ja_JP.UTF-8 in the environment
# (the system's ja_JP.UTF-8, made by scripts/install-deps.sh).
#
# The prefix's fonts: "MS UI Gothic", "MS Shell Dlg" and "Tahoma" are replaced
# by IPAPGothic (fonts-ipafont-gothic), so that Japanese texts render in
# dialogs and message boxes alike.
#
# Run with a program, it first makes sure the prefix's wine server runs,
# staying MIVO_WINE_LINGER seconds (default 30) after the last program ends,
# with Wine's background programs (services, devices) started detached:
# started by a test program, they would inherit its standard output and keep
# ctest waiting for as long as any other Wine program runs.
#
# Files given to programs under Z: (the Unix root) make Wine print a notice
# about the volume's label on standard error; tests that compare standard
# error keep their files on C: ($WINEPREFIX/drive_c).

MIVO_WINE_ROOT="${MIVO_WINE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build-windows/wine}"
export MIVO_WINE_ROOT
export WINEPREFIX="$MIVO_WINE_ROOT/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

mivo_wine_prepare() {
  local ready="$WINEPREFIX/.mivo-ready"
  [ -e "$ready" ] && return 0
  mkdir -p "$MIVO_WINE_ROOT"
  (
    # One preparation, however many tests start at once.
    flock 9
    [ -e "$ready" ] && exit 0
    wineboot -i >/dev/null 2>&1 9>&-
    cat >"$MIVO_WINE_ROOT/fonts.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAPGothic"
"MS Shell Dlg"="IPAPGothic"
"Tahoma"="IPAPGothic"
REG
    wine regedit /S "$MIVO_WINE_ROOT/fonts.reg" >/dev/null 2>&1 9>&-
    wineserver -w
    touch "$ready"
  ) 9>"$MIVO_WINE_ROOT/.prepare.lock"
}

mivo_wine_prepare || return 1 2>/dev/null || exit 1

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  (
    flock 9
    # Status 0: no server was running, and this one now is.
    # (Without the lock: the server would hold it for as long as it runs.)
    if setsid wineserver -p "${MIVO_WINE_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; then
      setsid wine wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$MIVO_WINE_ROOT/.server.lock"
  if [ -n "${MIVO_WINE_LANG:-}" ]; then
    # Through env, so that this shell never tries the locale itself.
    exec env LANG="$MIVO_WINE_LANG" LC_ALL="$MIVO_WINE_LANG" wine "$@"
  fi
  exec wine "$@"
fi
