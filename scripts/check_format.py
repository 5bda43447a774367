#!/usr/bin/env python3
"""Holds every C and C++ source of the tree to the repository's .clang-format.

Prints the files that clang-format would change, with the first lines it would
change in each, and exits 1; `--fix` rewrites them instead. In a git checkout
the sources are those git tracks or would add; elsewhere every source below the
root, less build trees (folders holding a CMakeCache.txt), hidden folders and
the fuzz corpora. The formatter is clang-format 14, the version Debian 12 ships:
another version lays out a few constructs differently, so it is refused rather
than allowed to disagree with the tree.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
WANTED_MAJOR = 14
BATCH = 64


def source_files(root):
    # In a checkout, the files git knows or would add: a build tree half made
    # (no CMakeCache.txt yet) holds sources of others that are not judged.
    listed = subprocess.run(
        ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        capture_output=True, text=True)
    if listed.returncode == 0:
        for name in sorted(listed.stdout.split("\0")):
            if name.endswith(SOURCE_ENDINGS) and "/corpus/" not in name \
                    and os.path.exists(os.path.join(root, name)):
                yield os.path.join(root, name)
        return
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            sub for sub in subfolders
            if not sub.startswith(".")
            and sub != "corpus"
            and not os.path.exists(os.path.join(folder, sub, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, name)


def find_formatter(asked):
    for name in ([asked] if asked else [f"clang-format-{WANTED_MAJOR}", "clang-format"]):
        path = shutil.which(name)
        if path:
            return path
    return None


def major_version(formatter):
    out = subprocess.run([formatter, "--version"], capture_output=True, text=True).stdout
    found = re.search(r"version (\d+)\.", out)
    return int(found.group(1)) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--clang-format", dest="formatter", default=None)
    parser.add_argument("--fix", action="store_true", help="rewrite the files instead")
    args = parser.parse_args()

    formatter = find_formatter(args.formatter)
    if formatter is None:
        print(f"format: clang-format-{WANTED_MAJOR} is not installed "
              "(bash scripts/install-deps.sh --tests installs it)")
        return 2
    major = major_version(formatter)
    if major != WANTED_MAJOR:
        print(f"format: {formatter} is version {major}; the tree is laid out by {WANTED_MAJOR}")
        return 2

    files = list(source_files(args.root))
    if args.fix:
        for start in range(0, len(files), BATCH):
            subprocess.run([formatter, "-i", "--style=file"] + files[start:start + BATCH], check=True)
        print(f"format: {len(files)} files laid out")
        return 0

    unformatted = {}
    for start in range(0, len(files), BATCH):
        run = subprocess.run([formatter, "--dry-run", "--style=file"] + files[start:start + BATCH],
                             capture_output=True, text=True)
        for line in run.stderr.splitlines():
            found = re.match(r"^(.*?):(\d+):\d+: warning:", line)
            if found:
                unformatted.setdefault(found.group(1), []).append(int(found.group(2)))
    if not unformatted:
        print(f"format: all {len(files)} files match .clang-format")
        return 0
    for path, lines in sorted(unformatted.items()):
        shown = ", ".join(str(n) for n in sorted(set(lines))[:5])
        print(f"{os.path.relpath(path, args.root)}: not as clang-format lays it out (lines {shown})")
    print(f"{len(unformatted)} of {len(files)} files differ: "
          "python3 scripts/check_format.py --fix lays them out")
    return 1


if __name__ == "__main__":
    sys.exit(main())
