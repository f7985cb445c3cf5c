#!/usr/bin/env bash
# The artefacts scripts/release.sh left in dist/, checked as a user downloading
# them would, and rebuilt from the same commit in another folder:
# - dist/ holds the zip, the installer, the .deb and SHA256SUMS, nothing else,
#   and the sums match;
# - the .deb: lintian prints no error or warning;
# - the zip: LICENSE.txt, the read-me with a byte-order mark, every licence
#   text (the GPL-3 the GCC runtime's exception refers to among them), and
#   executables dated the commit's time (strip writes SOURCE_DATE_EPOCH where
#   the link wrote none), Windows 6.0 as their oldest system, the
#   Japanese version data, and an icon with a 256-pixel image;
# - the installer installs, runs and uninstalls under Wine
#   (installer_test.sh);
# - a clone of the commit in another folder builds the same bytes (when the
#   working tree has uncommitted changes, dist/ is not of the commit: then
#   two clones are built and compared with each other).
# Run by scripts/test.sh after scripts/release.sh:
#   release_test.sh [DIST]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dist=$(realpath "${1:-$root/dist}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../support/checks.sh"

version=$(sed -n 's/^project(MivoVolumeConverter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=MivoChord_Volume_Converter-$version-win64
zip=$name.zip
setup=$name-setup.exe
deb=mivochord-volume-converter_${version}_amd64.deb

# --- What is there, and its sums ---------------------------------------------
expected=$(printf '%s\n' SHA256SUMS "$zip" "$setup" "$deb" | LC_ALL=C sort)
[ "$(cd "$dist" && ls -A | LC_ALL=C sort)" = "$expected" ] ||
  fail "dist/ holds $(cd "$dist" && ls -A | tr '\n' ' ')instead of the zip, the installer, the .deb and SHA256SUMS"
(cd "$dist" && sha256sum --check --strict SHA256SUMS >/dev/null) || fail "SHA256SUMS does not match"

# --- The .deb ----------------------------------------------------------------
lintian --fail-on error,warning --tag-display-limit 0 "$dist/$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings on $deb"; }

# --- The zip -----------------------------------------------------------------
unzip -q "$dist/$zip" -d "$work/zip"
folder="$work/zip/$name"
for file in LICENSE.txt README.txt MivoChord_Volume_Converter.exe mivo-convert.exe licenses/GPL-3.txt \
            licenses/GCC-runtime-libraries.txt licenses/MinGW-w64-runtime.txt licenses/zlib.txt \
            licenses/wxWidgets/licence.txt licenses/expat/COPYING licenses/libpng/LICENSE; do
  [ -f "$folder/$file" ] || fail "not in the zip: $file"
done
[ "$(head -c 3 "$folder/README.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no byte-order mark"
grep -q SmartScreen "$folder/README.txt" || fail "README.txt says nothing of SmartScreen"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$folder/licenses/GCC-runtime-libraries.txt" ||
  fail "the GCC runtime's licence lacks its exception"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$folder/licenses/GPL-3.txt" || fail "GPL-3.txt is not the GPL"
commit_time=$(TZ=UTC LC_ALL=C date -d "@$(git -C "$root" log -1 --format=%ct)" '+%a %b %e %H:%M:%S %Y')
for program in MivoChord_Volume_Converter mivo-convert; do
  header=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$folder/$program.exe" | sed -n '1,/^The Data Directory/p')
  grep -q "Time/Date[[:space:]]*$commit_time" <<<"$header" || fail "$program.exe is not dated $commit_time"
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    [ "$(awk -v f="$field" '$1 == f {print $2}' <<<"$header")" -ge 6 ] || fail "$program.exe: $field below 6"
  done
  python3 "$here/windows_resources.py" "$folder/$program.exe" "$version" || fail "$program.exe: its resources"
done

# --- The installer, under Wine -----------------------------------------------
bash "$here/installer_test.sh" "$dist/$setup" || fail "the installer under Wine"

# --- The same bytes from another folder --------------------------------------
build_clone() {
  git clone --quiet --no-hardlinks "$root" "$1"
  git -C "$1" checkout --quiet --detach "$(git -C "$root" rev-parse HEAD)"
  (cd "$1" && bash scripts/release.sh >"$1.log" 2>&1) || { tail -n 40 "$1.log" >&2; return 1; }
}
if [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  reference="$dist"
else
  echo "release_test.sh: the working tree differs from the commit: building it in two clones" >&2
  build_clone "$work/first-clone" || fail "release.sh in a clone"
  reference="$work/first-clone/dist"
fi
# A longer folder name, so that no length of a path can agree by chance.
build_clone "$work/a-second-clone-somewhere-else" || fail "release.sh in a clone"
for file in "$zip" "$setup" "$deb" SHA256SUMS; do
  cmp -s "$reference/$file" "$work/a-second-clone-somewhere-else/dist/$file" ||
    fail "$file differs between two builds of one commit"
done

finish_checks "release: $zip, $setup and $deb are clean, install and run, and build the same bytes twice"
