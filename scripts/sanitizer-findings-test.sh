#!/usr/bin/env bash
# sanitizer-findings-test.sh: the finding check of `make test-asan` against
# a real UBSan report, made by a small program built with the sanitizers and
# run with the options the Makefile gives the suite:
#  - a child that hits undefined behaviour where its parent expects exit 1
#    ends with UBSan's own code, so the parent's test fails on it;
#  - the report read back from ctest's log counts wherever it stands in a
#    line (a test printing a child's output indents or prefixes it), in an
#    attempt that passed as well as in one that failed;
#  - a log without a report gives no finding.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work=$(mktemp -d /tmp/zelvo-sanitizer-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The options the suite runs with, as the Makefile writes them.
ubsan=$(sed -n 's/.*UBSAN_OPTIONS=\([^ ]*\).*/\1/p' "$here/Makefile" | head -1)
[ -n "$ubsan" ] || { echo "FAILED: no UBSAN_OPTIONS in the Makefile"; exit 1; }

cat >"$work/child.cpp" <<'EOF'
#include <climits>
#include <cstdio>
int main(int argc, char**) {
    volatile int big = INT_MAX;
    int sum = big + argc;  // signed overflow
    std::printf("%d\n", sum);
    return 1;  // the failure its parent expects
}
EOF
if ! ${CXX:-c++} -fsanitize=address,undefined -O0 "$work/child.cpp" -o "$work/child" 2>"$work/cc.log"; then
  echo "sanitizers not available to the compiler: nothing to check"; cat "$work/cc.log"; exit 0
fi

# 1. The child's end tells the report from the failure the parent waits for.
UBSAN_OPTIONS="$ubsan" ASAN_OPTIONS=detect_leaks=0 "$work/child" >"$work/child.out" 2>&1
code=$?
[ "$code" -ne 1 ] || fail "a child's UBSan report ended it with 1, the exit its parent expects"
[ "$code" -eq 86 ] || fail "a child's UBSan report ended it with $code, not UBSan's own 86"
grep -q "runtime error: signed integer overflow" "$work/child.out" || fail "the child printed no report"

# 2. ctest's log of two attempts: the report indented inside a test's output
#    in the attempt that passed, and at a line's start in the one that failed.
report=$(grep "runtime error:" "$work/child.out" | head -1)
log="$work/build/Testing/Temporary/LastTest.log"
mkdir -p "$(dirname "$log")" "$work/reports"
attempt() {  # NAME OUTPUT VERDICT
  printf '1/2 Testing: %s\n1/2 Test: %s\nCommand: "%s"\nOutput:\n----------------------------------------------------------\n%s\n<end of output>\nTest time =   0.01 sec\n----------------------------------------------------------\n%s\n\n' \
    "$1" "$1" "$1" "$2" "$3"
}
{
  attempt parent_tests "[ RUN      ] Child.EndsWithOne
  child said: $report
[       OK ] Child.EndsWithOne (3 ms)" "Test Passed."
  attempt other_tests "$report
SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior child.cpp:5:19" "Test Failed."
} >"$log"
bash "$here/scripts/sanitizer-findings.sh" "$work/build" "$work/reports" >"$work/findings" 2>&1
[ $? -eq 1 ] || fail "the check passed a log holding two UBSan reports"
grep -q "^parent_tests: .*child said: .*runtime error:" "$work/findings" ||
  fail "the report inside a line (a child's output) was not found"
grep -q "^other_tests: .*runtime error:" "$work/findings" || fail "the report at a line's start was not found"

# 3. A clean log: no finding.
rm -rf "$work/reports" && mkdir -p "$work/reports"
attempt quiet_tests "[  PASSED  ] 3 tests. runtime is fine" "Test Passed." >"$log"
bash "$here/scripts/sanitizer-findings.sh" "$work/build" "$work/reports" >"$work/findings" 2>&1 ||
  fail "the check found something in a clean log: $(cat "$work/findings")"

[ "$failures" -eq 0 ] && echo "sanitizer finding check: child's exit and reports anywhere in a line caught"
exit $((failures > 0))
