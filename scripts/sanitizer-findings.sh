#!/usr/bin/env bash
# sanitizer-findings.sh BUILD_DIR REPORTS_DIR: after a ctest run under the
# sanitizers, prints every finding and exits 1 when there was any, even one
# from an attempt that the retry then passed.
#
# ASan and LSan write each report to REPORTS_DIR (log_path), the child
# processes' too. GCC's UBSan runtime prints to stderr whatever log_path
# says, so its reports are taken from ctest's log, which holds the whole
# output of every attempt of every test (a child's stderr included). A report
# counts wherever it stands in a line: a test that prints a child's output
# prefixes or indents it. UBSan ends a process with its own exit code (86,
# `make test-asan`'s UBSAN_OPTIONS), so a test that expects its child to
# fail with 1 sees the report's end as a wrong exit, not as the failure it
# waited for.
set -uo pipefail
build=${1:?build dir}
reports=${2:?reports dir}
log=$build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  awk '/^[0-9]+\/[0-9]+ Test: /{test=$3; next}
       /[^ :]+:[0-9]+:[0-9]+: runtime error: / || /SUMMARY: UndefinedBehaviorSanitizer/{print test ": " $0}' \
    "$log" > "$reports/ubsan-from-test-output"
  [ -s "$reports/ubsan-from-test-output" ] || rm -f "$reports/ubsan-from-test-output"
fi
found=$(ls -A "$reports")
[ -z "$found" ] && exit 0
for f in "$reports"/*; do
  echo "== $f"
  cat "$f"
done
echo "sanitizer findings: $(ls "$reports" | wc -l) report(s) in $reports"
exit 1
