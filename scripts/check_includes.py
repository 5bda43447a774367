#!/usr/bin/env python3
"""Holds every #include of the tree to the rooms table (scripts/include_rules.txt).

Each source file belongs to the room of the table whose path is the longest
that equals it or a folder above it. A file may include files of its own room,
of the rooms that its line of the table names, and whatever a line
"except FILE -> INCLUDED" allows one file. An include in quotes is looked for
beside the including file first, then from the root; one found in neither is
not ours (a generated or system header) and is not judged. Of the includes in
angle brackets only the libraries the table can name are judged: <qt> (every
<Q...> header), <sqlite> and <pugixml>.

Prints one line per forbidden include, "FILE:LINE: ...", and exits 1; a source
file in no room is an error too, so that a new folder is given its line.
In a git checkout the sources are the files git tracks or would add; elsewhere,
build trees (folders holding a CMakeCache.txt) and hidden folders are passed over.
"""
import argparse
import os
import re
import subprocess
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
LIBRARIES = (
    (re.compile(r"^Q[A-Za-z]*(/|$)"), "<qt>"),
    (re.compile(r"^sqlite3\.h$"), "<sqlite>"),
    (re.compile(r"^pugixml\.hpp$"), "<pugixml>"),
)


class Rules:
    def __init__(self):
        self.allowed = {}      # room -> set of rooms and files it may include
        self.exceptions = {}   # (file, included file) -> line of the table
        self.ignored = []      # folders passed over


def read_rules(path):
    rules = Rules()
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"{path}:{number}"
            if line.startswith("except "):
                pair = line[len("except "):].split("->")
                if len(pair) != 2 or not pair[0].strip() or not pair[1].strip():
                    raise SystemExit(f"{where}: an exception reads 'except FILE -> INCLUDED'")
                rules.exceptions[(pair[0].strip(), pair[1].strip())] = where
            elif line.startswith("ignore "):
                rules.ignored.append(line[len("ignore "):].strip().rstrip("/"))
            elif ":" in line:
                room, names = line.split(":", 1)
                room = room.strip().rstrip("/")
                if room in rules.allowed:
                    raise SystemExit(f"{where}: the room {room} has a line already")
                rules.allowed[room] = {n.rstrip("/") for n in names.split() if n != "-"}
            else:
                raise SystemExit(f"{where}: a room's line reads 'ROOM: ROOMS IT MAY INCLUDE'")
    return rules


def room_of(path, rooms):
    """The longest room that is the path or a folder above it."""
    best = None
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def may_include(rules, source_room, target, target_room):
    if target_room == source_room:
        return True
    allowed = rules.allowed[source_room]
    if target in allowed or target_room in allowed:
        return True
    # A name in the table may be a file or folder inside a room: allow it and
    # everything under it.
    return any(target.startswith(name + "/") for name in allowed)


def git_listed(root):
    """The files git tracks or would add below root, or None outside a checkout."""
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            capture_output=True, text=True)
    except OSError:
        return None
    if listed.returncode != 0:
        return None
    return sorted(name for name in listed.stdout.split("\0") if name)


def source_files(root, rules):
    # In a checkout, the files git knows: a build tree half made (no
    # CMakeCache.txt yet) holds generated sources that are not ours.
    listed = git_listed(root)
    if listed is not None:
        for name in listed:
            parts = name.split("/")
            if any(part.startswith(".") for part in parts[:-1]):
                continue
            if any(name.startswith(folder + "/") for folder in rules.ignored):
                continue
            if name.endswith(SOURCE_ENDINGS) and os.path.exists(os.path.join(root, name)):
                yield name
        return
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        relative = "" if relative == "." else relative
        keep = []
        for sub in sorted(subfolders):
            path = f"{relative}/{sub}" if relative else sub
            if sub.startswith(".") or path in rules.ignored:
                continue
            if os.path.exists(os.path.join(folder, sub, "CMakeCache.txt")):
                continue
            keep.append(sub)
        subfolders[:] = keep
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield f"{relative}/{name}" if relative else name


def included_path(root, source, name):
    """The tree's file that a quoted include names, or None."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name)).replace(os.sep, "/")
    for candidate in (beside, os.path.normpath(name).replace(os.sep, "/")):
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root, rules):
    faults = []
    used_exceptions = set()
    rooms = list(rules.allowed)
    for source in source_files(root, rules):
        source_room = room_of(source, rooms)
        if source_room is None:
            faults.append(f"{source}:1: belongs to no room of the include rules; give its folder a line")
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                if bracket == '"':
                    target = included_path(root, source, name)
                    if target is None:
                        continue
                    target_room = room_of(target, rooms)
                else:
                    target = next((lib for pattern, lib in LIBRARIES if pattern.match(name)), None)
                    if target is None:
                        continue
                    target_room = target
                if (source, target) in rules.exceptions:
                    used_exceptions.add((source, target))
                    continue
                if target_room is not None and may_include(rules, source_room, target, target_room):
                    continue
                shown = target_room if target_room is not None else "no room"
                written = f"<{name}>" if bracket == "<" else f'"{name}"'
                faults.append(f"{source}:{number}: includes {written} ({shown}),"
                              f" which the room {source_room} may not use")
    stale = [f"{where}: no file includes so any more: except {a} -> {b}"
             for (a, b), where in rules.exceptions.items() if (a, b) not in used_exceptions]
    return faults, stale


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--rules", help="the rooms table (default: ROOT/scripts/include_rules.txt)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    rules = read_rules(args.rules or os.path.join(root, "scripts", "include_rules.txt"))
    faults, stale = check(root, rules)
    for line in stale:
        print(f"warning: {line}", file=sys.stderr)
    for line in faults:
        print(line, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the rules in scripts/include_rules.txt", file=sys.stderr)
        return 1
    print("includes: every room uses only what its rules allow")
    return 0


if __name__ == "__main__":
    sys.exit(main())
