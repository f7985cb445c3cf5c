#!/usr/bin/python3
"""Writes CHANGELOG.md in the Debian changelog format, for the package.

    debian-changelog.py CHANGELOG.md PACKAGE "MAINTAINER <ADDRESS>" COMMIT OUTPUT

Each "## VERSION (YYYY-MM-DD)" heading becomes one entry, each "- " item
(with its continuation lines) one "  * " line of it; the newest entry ends
with the commit the package was built from (none when COMMIT is "": the
source package's debian/changelog). The entry's time is noon UTC of
its date, so the output depends on the input and the commit alone.
"""

import email.utils
import datetime
import re
import sys
import textwrap

HEADING = re.compile(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\s*$")


def releases(lines):
    current = None
    for line in lines:
        heading = HEADING.match(line)
        if heading:
            current = {"version": heading[1], "date": heading[2], "items": []}
            yield current
        elif current is not None and line.startswith("- "):
            current["items"].append(line[2:].strip())
        elif current is not None and line.startswith("  ") and current["items"]:
            current["items"][-1] += " " + line.strip()


def entry(package, maintainer, release):
    noon = datetime.datetime.fromisoformat(release["date"] + "T12:00:00+00:00")
    items = "\n".join(
        textwrap.fill(item, width=79, initial_indent="  * ", subsequent_indent="    ")
        for item in release["items"])
    return (f"{package} ({release['version']}) unstable; urgency=medium\n\n{items}\n\n"
            f" -- {maintainer}  {email.utils.format_datetime(noon)}\n")


def main():
    source, package, maintainer, commit, output = sys.argv[1:]
    with open(source, encoding="utf-8") as text:
        found = list(releases(text.read().splitlines()))
    if not found:
        sys.exit(f"{source}: no '## VERSION (DATE)' heading")
    if commit:
        found[0]["items"].append(f"Built from commit {commit}.")
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(entry(package, maintainer, release) for release in found))


if __name__ == "__main__":
    main()
