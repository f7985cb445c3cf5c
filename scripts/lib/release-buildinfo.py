#!/usr/bin/python3
"""Writes the release's .buildinfo: what its artefacts were built from.

    release-buildinfo.py VERSION COMMIT DEPS-BUILDINFO OUTPUT ARTEFACT...

In Debian's .buildinfo format where it fits (deb-buildinfo(5)): the
artefacts' checksums, every Debian package installed that the build's tools
depend on (the closure of TOOLS below over Depends and Pre-Depends, with the
installed version of each), and the environment release.sh fixes. Besides:
the commit, and DEPS-BUILDINFO, the record scripts/build-windows-deps.sh keeps
of the Debian sources the Windows libraries were built from and the tools it
built them with (the cache may be older than the packages installed now).
Nothing in it depends on who built, where or when, so that a rebuild of the
commit gives the same file.
"""

import hashlib
import os
import re
import subprocess
import sys

# The packages whose programs make the artefacts' bytes.
TOOLS = [
    "build-essential", "g++", "cmake", "make", "dpkg-dev", "scdoc", "gettext", "gzip", "python3",
    "libwxgtk3.2-dev", "libgtk-3-dev", "wx-common",
    "g++-mingw-w64-x86-64-posix", "mingw-w64-tools", "libz-mingw-w64-dev", "nsis", "zip",
    "emscripten", "nodejs",
]

# The variables release.sh sets for every tool it runs.
ENVIRONMENT = ["LC_ALL", "SOURCE_DATE_EPOCH", "TZ"]


def installed_packages():
    """Maps each installed package (and each name it provides) to its
    (name, version, dependencies)."""
    listing = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Version}\t${Depends}, "
         "${Pre-Depends}\t${Provides}\n"],
        check=True, capture_output=True, text=True).stdout
    packages, provided = {}, {}
    for line in listing.splitlines():
        status, name, version, depends, provides = line.split("\t")
        if not status.startswith("ii"):
            continue
        packages[name] = (name, version, depends)
        for virtual in filter(None, (part.strip().split(" ")[0] for part in provides.split(","))):
            provided.setdefault(virtual, (name, version, depends))
    return packages, provided


def closure(roots):
    packages, provided = installed_packages()
    seen, queue = {}, list(roots)
    while queue:
        name = re.sub(r":.*$", "", queue.pop())
        package = packages.get(name) or provided.get(name)
        if package is None or package[0] in seen:
            continue
        seen[package[0]] = package[1]
        for dependency in package[2].split(","):
            # Of alternatives, the first one installed.
            for alternative in dependency.split("|"):
                candidate = re.sub(r":.*$", "", alternative.strip().split(" ")[0]) if alternative.strip() else ""
                if candidate in packages or candidate in provided:
                    queue.append(candidate)
                    break
    return seen


def main():
    version, commit, deps_buildinfo, output, *artefacts = sys.argv[1:]
    lines = [
        "Format: 1.0",
        "Source: mivochord-volume-converter",
        "Binary: mivochord-volume-converter",
        "Architecture: amd64",
        f"Version: {version}",
        f"Source-Commit: {commit}",
        "Checksums-Sha256:",
    ]
    for artefact in sorted(artefacts, key=os.path.basename):
        with open(artefact, "rb") as data:
            digest = hashlib.sha256(data.read()).hexdigest()
        lines.append(f" {digest} {os.path.getsize(artefact)} {os.path.basename(artefact)}")
    lines.append("Build-Origin: Debian")
    lines.append("Build-Architecture: amd64")
    lines.append("Installed-Build-Depends:")
    installed = closure(TOOLS)
    names = sorted(installed)
    lines += [f" {name} (= {installed[name]})" + ("," if i + 1 < len(names) else "")
              for i, name in enumerate(names)]
    with open(deps_buildinfo, encoding="utf-8") as record:
        lines += record.read().splitlines()
    lines.append("Environment:")
    lines += [f' {name}="{os.environ[name]}"' for name in ENVIRONMENT if name in os.environ]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
