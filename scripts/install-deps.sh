#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test
# on Linux (scripts/build-windows.sh names its own).
set -euo pipefail

packages=(
  cmake g++ make git pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libgtk-3-dev
  xvfb xauth xdotool imagemagick fonts-ipafont-gothic
  # the Japanese UTF-8 locale (localedef and its sources: below), in which the
  # GUI tests run and `man -L ja` shows the Japanese manual pages as a
  # Japanese desktop does; taskset
  locales util-linux
  python3 python3-mido python3-gi gir1.2-gtk-3.0
  # the accessibility test: a D-Bus session, the AT-SPI bus and its bindings
  dbus-daemon at-spi2-core gir1.2-atspi-2.0
  clang libclang-rt-14-dev
  hyperfine desktop-file-utils
  # cpack -G DEB: dpkg-shlibdeps finds the libraries the package depends on,
  # dpkg-buildflags gives the hardening flags; the package test's checks
  dpkg-dev lintian appstream man-db
  # the source package (debian/): dpkg-buildpackage builds it with dh
  debhelper
  # the manual pages, from their scdoc texts
  scdoc
  # msgfmt: the catalogs of the programs' texts (po/)
  gettext
  # docs/take_screenshot.py: a window manager for the title bar, xwininfo and xprop
  openbox x11-utils
  # the end-to-end tests' files copied to the clipboard, as a file manager does
  xclip
  # the replacement tests: an old output's extended attributes and access list
  attr acl
  # the browser page (web/, built by the Linux build's tests too): the engine
  # compiled to WebAssembly, Node for the build and its tests, and the
  # browser the page is tested in
  emscripten nodejs chromium
)

# Given package names, it installs those that are missing instead.
if [ "$#" -gt 0 ]; then
  packages=("$@")
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
# What changes the system makes files every user can read, whatever the
# caller's umask (sudo keeps it): apt's lists, the locale archive.
umask 022

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Japanese UTF-8 locale, system-wide, whenever the packages asked for
# include locales: the one Japanese session of the GUI tests, of the Windows
# programs under Wine and of `man -L ja`.
if [[ " ${packages[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  "${sudo[@]}" localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi

# The page's packages from npm (web/package-lock.json): its zip writer and
# the browser test's tools (only when every package is asked for).
if [ "$#" -eq 0 ]; then
  bash "$(dirname "$0")/lib/web-npm.sh"
fi

# In a clone, commit messages are checked as the project writes them
# (.githooks/commit-msg: a subject of at most 72 characters, a body, no
# "# Conflicts" lines).
repo="$(cd "$(dirname "$0")/.." && pwd)"
if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ -f "$repo/.githooks/commit-msg" ]; then
  git -C "$repo" config core.hooksPath .githooks
fi
