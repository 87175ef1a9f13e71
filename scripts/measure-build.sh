#!/usr/bin/env bash
# Measures a clean two-core build and test run of a fresh clone of this tree.
#   scripts/measure-build.sh [--cores 0,1] [--cold|--warm] [--asan] [--dest DIR]
# --cold (default) uses an empty compiler cache; --warm keeps the machine's
# cache, as CI sees it for a clone in a new folder. --asan also measures the
# sanitizer half of CI (make test-asan) after the plain half, each apart.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores=0,1
mode=cold
asan=no
dest=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --cold) mode=cold; shift ;;
    --warm) mode=warm; shift ;;
    --asan) asan=yes; shift ;;
    --dest) dest="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$dest" ] || dest="$(mktemp -d /tmp/zelvo-measure.XXXXXX)"
rm -rf "$dest/src"
git clone -q "$here" "$dest/src"
if [ "$mode" = cold ]; then
  export CCACHE_DIR="$dest/ccache"
  rm -rf "$CCACHE_DIR"
fi
cd "$dest/src"
lines=$(git ls-files '*.cpp' '*.h' | xargs cat | wc -l)
echo "load average before the build: $(cut -d" " -f1-3 /proc/loadavg)"
# GNU time: wall and the CPU time of everything make ran (compilers, linker, tests).
measure() {
  local target=$1
  ccache -z >/dev/null 2>&1 || true
  /usr/bin/time -f "%e %U %S" -o "$dest/time-$target" taskset -c "$cores" make "$target" JOBS=2 >"$dest/log-$target" 2>&1 ||
    { tail -30 "$dest/log-$target"; exit 1; }
  local wall user sys cpu
  read -r wall user sys <"$dest/time-$target"
  cpu=$(echo "$user + $sys" | bc)
  echo "$target: mode=$mode cores=$cores wall=${wall}s cpu=${cpu}s lines=$lines cpu_per_kline=$(echo "scale=2; $cpu * 1000 / $lines" | bc)s"
  ccache -s 2>/dev/null | grep -E "Hits|Misses" | head -4 || true
  tail -3 "$dest/log-$target"
}
measure test
[ "$asan" = no ] || measure test-asan
