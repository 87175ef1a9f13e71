#!/usr/bin/env python3
"""Rewrites BUILD/compile_commands.json so that it names the real sources.

The unity batches (`<target>_unity/batch_N.cpp`, cmake/zelvo.cmake) include
the sources of a target; CMake's compile database names only the batches, so
editors and tools found no command for a source. Each batch entry becomes
one entry per source it includes, with the batch's command (same flags) on
that source. Entries of other files are kept. Every entry drops the forced
include of the precompiled headers. A source compiled by several
targets keeps its first command.

usage: compile-commands.py BUILD_DIR
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"$')
# The shared precompiled headers (cmake/zelvo.cmake) are forced into every
# object; a source's own entry goes without them, so that it is compiled (and
# `make check-standalone` checks it) with only the includes it names.
PCH = re.compile(r" -Winvalid-pch| -include \S*cmake_pch\.hxx")


def sources_of(batch):
    with open(batch, encoding="utf-8") as f:
        return [m.group(1) for m in (INCLUDE.match(line.strip()) for line in f) if m]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    build = os.path.abspath(sys.argv[1])
    path = os.path.join(build, "compile_commands.json")
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    source_root = None
    out, seen = [], set()
    for entry in entries:
        entry["command"] = PCH.sub("", entry["command"])
        batch = entry["file"]
        if "_unity/batch_" not in batch or not os.path.exists(batch):
            if entry["file"] not in seen:
                seen.add(entry["file"])
                out.append(entry)
            continue
        if source_root is None:
            m = re.search(r"-I(\S+)", entry["command"])
            source_root = m.group(1) if m else os.path.dirname(build)
        for rel in sources_of(batch):
            source = os.path.join(source_root, rel)
            if source in seen:
                continue
            seen.add(source)
            command = entry["command"].replace(batch, source)
            command = re.sub(r"-o \S+", "-o " + os.path.join(build, "standalone", rel + ".o"), command)
            out.append({"directory": entry["directory"], "command": command, "file": source})
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(out, f, indent=2)
        f.write("\n")
    os.replace(tmp, path)


if __name__ == "__main__":
    main()
