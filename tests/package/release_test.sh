#!/usr/bin/env bash
# The artefacts scripts/release.sh left in dist/, checked as a user downloading
# them would, and rebuilt from the same commit in another folder:
# - dist/ holds the zip, the installer, the .deb, the source package (.dsc,
#   .tar.xz, _source.changes), the page's zip, the .buildinfo and
#   SHA256SUMS, nothing else, and the sums match, those of the .buildinfo too;
# - the page's zip: one folder with index.html and the files it loads, the
#   licences, fixed modes, and no folder of the build machine named;
# - the .deb: lintian prints no error or warning, and its changelog names
#   the commit; the source package: lintian passes its .dsc and .changes, and
#   dpkg-buildpackage -us -uc builds a lintian-clean .deb from it;
# - the zip: fixed modes, LICENSE.txt, the read-me with a byte-order mark
#   (saying to extract first, SmartScreen and Smart App Control), every
#   licence text with Windows line ends under a name ending in .txt (every
#   text a shipped notice refers to among them) and licenses/README.txt, and
#   executables dated the commit's time (strip writes SOURCE_DATE_EPOCH where
#   the link wrote none), Windows 6.0 as their oldest system, the Japanese
#   version data naming the commit, an icon with a 256-pixel image, and no
#   folder of the build machine in their strings;
# - the installer installs, runs and uninstalls under Wine, and refuses while
#   the program runs (installer_test.sh);
# - the commit rebuilt as a stranger would, with nothing in common with the
#   first build but the commit and the machine's packages: a user of its own
#   who is not root (with sudo, as a packager's machine gives it), umask 077,
#   from a `git archive` tarball (no .git) unpacked in a folder whose name
#   holds "(" and a space, with a packager's flags exported (dpkg-buildflags),
#   another HOME and cache folder (so that wxMSW is built again, from the same
#   sources), time zone and language, half the CPUs; it gives the same bytes,
#   its dist/ is readable by all, and lintian passes its .deb too.
#   (When the working tree has uncommitted changes, dist/ is not of the
#   commit: then a plain clone is built first and compared instead.)
# Run by scripts/test.sh after scripts/release.sh:
#   release_test.sh [DIST]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dist=$(realpath "${1:-$root/dist}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT  # and the stranger's user, once made (below)

source "$(dirname "$0")/../support/checks.sh"

version=$(sed -n 's/^project(MivoVolumeConverter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=MivoChord_Volume_Converter-$version-win64
zip=$name.zip
setup=$name-setup.exe
deb=mivochord-volume-converter_${version}_amd64.deb
web_name=MivoChord_Volume_Converter-$version-web
web_zip=$web_name.zip
buildinfo=MivoChord_Volume_Converter-$version.buildinfo
dsc=mivochord-volume-converter_$version.dsc
changes=mivochord-volume-converter_${version}_source.changes
artefacts=("$zip" "$setup" "$deb" "$dsc" "mivochord-volume-converter_$version.tar.xz" "$changes" "$web_zip"
           "$buildinfo" SHA256SUMS)

# --- What is there, and its sums ---------------------------------------------
expected=$(printf '%s\n' "${artefacts[@]}" | LC_ALL=C sort)
[ "$(cd "$dist" && ls -A | LC_ALL=C sort)" = "$expected" ] ||
  fail "dist/ holds $(cd "$dist" && ls -A | tr '\n' ' ')instead of ${artefacts[*]}"
(cd "$dist" && sha256sum --check --strict SHA256SUMS >/dev/null) || fail "SHA256SUMS does not match"
# The .buildinfo: the artefacts' sums, the packages and the pinned sources
# of the Windows libraries.
(cd "$dist" && sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$buildinfo" | awk '{print $1 "  " $3}' |
  sha256sum --check --strict >/dev/null) || fail "the .buildinfo's sums do not match"
for field in '^Source-Commit: [0-9a-f]\{40\}$' '^ g++-mingw-w64-x86-64-posix (= ' '^ nsis (= ' \
             '^ expat (= [^)]*) [0-9a-f]\{64\}$' '^ wxwidgets3.2 (= [^)]*) [0-9a-f]\{64\}$'; do
  grep -q "$field" "$dist/$buildinfo" || fail "the .buildinfo has no line $field"
done

# --- The .deb ----------------------------------------------------------------
lintian --fail-on error,warning --tag-display-limit 0 "$dist/$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings on $deb"; }

# --- The source package --------------------------------------------------------
# lintian passes the .dsc and the .changes, and dpkg-buildpackage builds from
# the unpacked source a .deb that lintian passes and that holds the programs.
lintian --fail-on error,warning --tag-display-limit 0 "$dist/$dsc" "$dist/$changes" >"$work/lintian-source.log" 2>&1 ||
  { cat "$work/lintian-source.log" >&2; fail "lintian reports errors or warnings on $dsc or $changes"; }
mkdir "$work/source"
dpkg-source -x "$dist/$dsc" "$work/source/tree" >/dev/null 2>&1 || fail "dpkg-source -x $dsc"
if (cd "$work/source/tree" && DEB_BUILD_OPTIONS="parallel=${MIVO_JOBS:-$(nproc)}" \
      dpkg-buildpackage -us -uc -b >"$work/source/build.log" 2>&1); then
  lintian --fail-on error,warning --tag-display-limit 0 "$work/source/$deb" >"$work/lintian-dh.log" 2>&1 ||
    { cat "$work/lintian-dh.log" >&2; fail "lintian reports errors or warnings on the $deb of dpkg-buildpackage"; }
  listing=$(dpkg-deb -c "$work/source/$deb")
  for program in usr/bin/mivo-convert usr/bin/MivoChord_Volume_Converter; do
    grep -q " ./$program$" <<<"$listing" || fail "the $deb of dpkg-buildpackage has no /$program"
  done
else
  tail -n 40 "$work/source/build.log" >&2
  fail "dpkg-buildpackage -us -uc does not build the source package"
fi

# --- The zip -----------------------------------------------------------------
unzip -q "$dist/$zip" -d "$work/zip"
folder="$work/zip/$name"
commit=$(git -C "$root" rev-parse HEAD | cut -c1-12)
modes=$(zipinfo "$dist/$zip" "$name/*" | awk '{print $1}' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- -rwxr-xr-x " ] || fail "the zip's entries have the modes $modes, not 0644 and 0755"
for file in LICENSE.txt README.txt MivoChord_Volume_Converter.exe mivo-convert.exe licenses/README.txt \
            licenses/common-licenses/GPL-3.txt licenses/GCC-runtime-libraries.txt licenses/MinGW-w64-runtime.txt \
            licenses/zlib.txt licenses/wxWidgets/licence.txt licenses/expat/COPYING.txt licenses/libpng/LICENSE.txt \
            licenses/wxWidgets/unictabl-notice.txt licenses/wxWidgets/scopedptr-notice.txt; do
  [ -f "$folder/$file" ] || fail "not in the zip: $file"
done
# The notices of the parts of wxWidgets that ask for them, and where
# licenses/README.txt says they are.
grep -q 'as long as this notice remains' "$folder/licenses/wxWidgets/unictabl-notice.txt" ||
  fail "unictabl-notice.txt is not the Unicode, Inc. notice"
grep -q 'provided this copyright notice appears in all copies' "$folder/licenses/wxWidgets/scopedptr-notice.txt" ||
  fail "scopedptr-notice.txt is not the scoped pointer's notice"
for notice in unictabl-notice.txt scopedptr-notice.txt; do
  grep -qF "wxWidgets\\$notice" "$folder/licenses/README.txt" || fail "licenses/README.txt does not map $notice"
done
[ "$(head -c 3 "$folder/README.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no byte-order mark"
for words in SmartScreen 'Smart App Control' 'Extract All'; do
  grep -q "$words" "$folder/README.txt" || fail "README.txt says nothing of $words"
done
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$folder/licenses/GCC-runtime-libraries.txt" ||
  fail "the GCC runtime's licence lacks its exception"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$folder/licenses/common-licenses/GPL-3.txt" || fail "GPL-3.txt is not the GPL"
# Text files as Notepad and Explorer open them: .txt, every line ending in CR LF.
while IFS= read -r -d '' text; do
  case "$text" in *.txt) ;; *) fail "${text#"$folder/"}: not named .txt" ;; esac
  [ "$(grep -c $'[^\r]$\|^$' "$text")" = 0 ] || fail "${text#"$folder/"}: lines without CR LF"
done < <(find "$folder" -type f ! -name '*.exe' -print0)
# Every licence text a shipped notice refers to is there.
for reference in $(cat "$folder"/licenses/*.txt | tr -d '\r' |
                   grep -oE '/usr/share/common-licenses/[A-Za-z0-9+-]+(\.[0-9]+)*' | sed 's|.*/||' | sort -u); do
  [ -f "$folder/licenses/common-licenses/$reference.txt" ] ||
    fail "a notice refers to /usr/share/common-licenses/$reference, which is not in licenses/common-licenses/"
done
zcat <(dpkg-deb --fsys-tarfile "$dist/$deb" | tar -xO ./usr/share/doc/mivochord-volume-converter/changelog.gz) |
  grep -q "commit $commit" || fail "the .deb's changelog does not name the commit $commit"
commit_time=$(TZ=UTC LC_ALL=C date -d "@$(git -C "$root" log -1 --format=%ct)" '+%a %b %e %H:%M:%S %Y')
for program in MivoChord_Volume_Converter mivo-convert; do
  header=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$folder/$program.exe" | sed -n '1,/^The Data Directory/p')
  grep -q "Time/Date[[:space:]]*$commit_time" <<<"$header" || fail "$program.exe is not dated $commit_time"
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    [ "$(awk -v f="$field" '$1 == f {print $2}' <<<"$header")" -ge 6 ] || fail "$program.exe: $field below 6"
  done
  python3 "$here/windows_resources.py" "$folder/$program.exe" "$version" "$commit" || fail "$program.exe: its resources"
  # No folder of the build machine (a home, the cache, a temporary folder,
  # the clone) named anywhere in the program, in 8-bit or UTF-16 strings.
  found=$( (strings -a "$folder/$program.exe"; strings -a -el "$folder/$program.exe") |
    grep -E '/root|/home|/tmp|\.cache|/work|/build' | head -n 5 || true)
  [ -z "$found" ] || fail "$program.exe names folders of the build machine: $found"
done

# --- The page's zip ----------------------------------------------------------
unzip -q "$dist/$web_zip" -d "$work/web"
web_modes=$(zipinfo "$dist/$web_zip" "$web_name/*" | awk '{print $1}' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$web_modes" = "-rw-r--r-- " ] || fail "the page's zip has the modes $web_modes, not 0644"
for file in index.html README.txt page.js style.css labels.js mivo-engine.js worker-source.js LICENSE.txt licenses/fflate.txt; do
  [ -f "$work/web/$web_name/$file" ] || fail "not in the page's zip: $file"
done
found=$(grep -lE '/root/|/home/|/tmp/|\.cache/|/work/' -r "$work/web" | head -n 5 || true)
[ -z "$found" ] || fail "the page's files name folders of the build machine: $found"

# --- The installer, under Wine -----------------------------------------------
bash "$here/installer_test.sh" "$dist/$setup" || fail "the installer under Wine"

# --- The same bytes, rebuilt as a stranger would -----------------------------
# A plain clone, in the environment as it is.
build_clone() {
  local clone="$1"
  git clone --quiet --no-hardlinks "$root" "$clone"
  git -C "$clone" checkout --quiet --detach "$(git -C "$root" rev-parse HEAD)"
  (cd "$clone" && bash scripts/release.sh >"$clone.log" 2>&1) || { tail -n 40 "$clone.log" >&2; return 1; }
}
# The stranger: a user of its own with sudo, made for the build and removed
# afterwards (through sudo when the test does not run as root).
stranger_user=mivo-release-stranger
stranger_made=no
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
remove_stranger() {
  if [ "$stranger_made" = yes ]; then
    "${as_root[@]}" userdel "$stranger_user" 2>/dev/null || true
    "${as_root[@]}" rm -f "/etc/sudoers.d/$stranger_user"
  fi
  "${as_root[@]}" rm -rf "$work"
}
trap remove_stranger EXIT
build_as_stranger() {
  local tree="$1" home="$2" cpus sudo_rule
  bash "$root/scripts/install-deps.sh" sudo >/dev/null
  id "$stranger_user" >/dev/null 2>&1 && "${as_root[@]}" userdel "$stranger_user"
  "${as_root[@]}" useradd --no-create-home --home-dir "$home" --shell /bin/bash "$stranger_user"
  stranger_made=yes
  sudo_rule=$(mktemp)
  echo "$stranger_user ALL=(ALL) NOPASSWD: ALL" >"$sudo_rule"
  "${as_root[@]}" install -m 0440 "$sudo_rule" "/etc/sudoers.d/$stranger_user"
  rm -f "$sudo_rule"
  # The source as a download gives it: no .git, the commit in res/commit.txt.
  mkdir -p "$tree" "$home/cache"
  git -C "$root" archive HEAD | tar -x -C "$tree"
  chmod 0755 "$work" "$(dirname "$tree")" "$tree"
  "${as_root[@]}" chown -R "$stranger_user:" "$tree" "$home"
  cpus=$(nproc)
  # A narrow umask, another user name, time zone and language, a packager's
  # flags, half the CPUs.
  (cd "$tree" && sudo -u "$stranger_user" env -i PATH="$PATH" HOME="$home" XDG_CACHE_HOME="$home/cache" \
      USER="$stranger_user" LOGNAME="$stranger_user" TZ=Pacific/Kiritimati LANG=ja_JP.UTF-8 \
      taskset -c "0-$(( cpus > 1 ? cpus / 2 - 1 : 0 ))" \
      bash -c 'umask 077 && eval "$(dpkg-buildflags --export=sh)" && bash scripts/release.sh' \
      >"$tree.log" 2>&1) || { tail -n 40 "$tree.log" >&2; return 1; }
  grep '^Windows dependencies built in' "$tree.log" || fail "the stranger's build did not build wxMSW again"
}
if [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  reference="$dist"
else
  echo "release_test.sh: the working tree differs from the commit: building a clone of it first" >&2
  build_clone "$work/first-clone" || fail "release.sh in a clone"
  reference="$work/first-clone/dist"
fi
# A longer folder name, so that no length of a path can agree by chance.
mkdir -p "$work/stranger"
stranger="$work/stranger/a (second) copy somewhere else"
build_as_stranger "$stranger" "$work/stranger/home" || fail "release.sh from a tarball, as a stranger"
for file in "${artefacts[@]}"; do
  cmp -s "$reference/$file" "$stranger/dist/$file" || fail "$file differs between two builds of one commit"
done
modes=$(stat -c '%a' "$stranger/dist" "$stranger/dist"/* | LC_ALL=C sort -u | tr '\n' ' ')
[ "$modes" = "644 755 " ] || fail "the stranger's dist/ and its files have the modes $modes, not 0755 and 0644"
lintian --fail-on error,warning --tag-display-limit 0 "$stranger/dist/$deb" >"$work/lintian-stranger.log" 2>&1 ||
  { cat "$work/lintian-stranger.log" >&2; fail "lintian reports errors or warnings on the stranger's $deb"; }
echo "release_test.sh: both builds:"
(cd "$reference" && sha256sum -- "${artefacts[@]}")
(cd "$stranger/dist" && sha256sum -- "${artefacts[@]}")

finish_checks "release: $zip, $setup, $deb, its source package and $web_zip are clean, install and run, \
and build the same bytes twice"
