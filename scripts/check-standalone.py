#!/usr/bin/env python3
"""Compiles sources on their own with -fsyntax-only, with their build flags.

Every source must compile outside its unity batch: it includes what it uses
and its file-local names do not lean on a neighbour in the batch. The flags
come from BUILD/compile_commands.json (rewritten by compile-commands.py to
name the real sources). Without sources, every source of the database is
checked. Prints each failing source with the compiler's first lines; exits 1
when any fails.

usage: check-standalone.py BUILD_DIR [SOURCE...]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    build = os.path.abspath(sys.argv[1])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    wanted = [os.path.realpath(s) for s in sys.argv[2:]]
    if wanted:
        missing = [s for s in wanted if s not in entries]
        if missing:
            sys.exit("no compile command for: " + " ".join(missing))
        chosen = [entries[s] for s in wanted]
    else:
        chosen = [e for f, e in sorted(entries.items()) if f.endswith(".cpp") and "_unity/batch_" not in f
                  and not f.startswith(build + os.sep)]

    def check(entry):
        args = shlex.split(entry["command"])
        if "-o" in args:
            i = args.index("-o")
            del args[i:i + 2]
        args.append("-fsyntax-only")
        run = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], run.returncode, run.stderr

    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, err in pool.map(check, chosen):
            if code != 0:
                failed += 1
                print("FAILED: " + os.path.relpath(source))
                print("\n".join(err.splitlines()[:12]))
    print("%d of %d sources compile on their own" % (len(chosen) - failed, len(chosen)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
