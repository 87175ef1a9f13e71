#!/usr/bin/env python3
"""retried-tests.py BUILD_DIR: after a ctest run with a retry, names every
test that failed an attempt and passed a later one, with the GoogleTest
cases that failed in that attempt, read from ctest's log of every attempt
(Testing/Temporary/LastTest.log). A pass on the retry is a flake to mend at
its cause, so the list closes the run's output where it is seen; an empty
list is said as well. Exits 0: the retry's verdict stays ctest's."""
import re
import sys
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
log = build / "Testing" / "Temporary" / "LastTest.log"
if not log.is_file():
    print(f"retried tests: no ctest log in {build}")
    sys.exit(0)

start = re.compile(r"^\d+/\d+ Test: (\S+)$")
case = re.compile(r"^\[  FAILED  \] ([A-Za-z_][\w/]*\.[\w/]+)")
attempts = {}  # test -> list of (passed, failed gtest cases)
name, cases, output = None, [], False
for line in log.read_text(errors="replace").splitlines():
    m = start.match(line)
    if m:
        name, cases, output = m.group(1), [], False
        continue
    if name is None:
        continue
    if line == "Output:":
        output = True
    elif line == "<end of output>":
        output = False
    elif output:
        c = case.match(line)
        if c and c.group(1) not in cases:
            cases.append(c.group(1))
    elif line in ("Test Passed.", "Test Failed."):
        attempts.setdefault(name, []).append((line == "Test Passed.", cases))
        name = None

retried = [(t, a) for t, a in attempts.items() if a[-1][0] and any(not ok for ok, _ in a)]
if not retried:
    print("retried tests: none (every test passed on its first attempt)")
    sys.exit(0)
print(f"retried tests: {len(retried)} failed an attempt and passed on the retry (flaky):")
for test, a in sorted(retried):
    failed = sorted({c for ok, cs in a if not ok for c in cs})
    print(f"  {test}: {', '.join(failed) if failed else '(no GoogleTest case named: a crash or a timeout)'}")
