#!/usr/bin/env bash
# The tree's C++ sources in the style of .clang-format.
#   scripts/format.sh          rewrites every file that differs
#   scripts/format.sh --check  names them and fails instead
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inl')
if [ "${1:-}" = --check ]; then
  mapfile -t differ < <(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 40 clang-format --dry-run 2>&1 |
                          sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
  [ ${#differ[@]} -eq 0 ] && exit 0
  echo "not formatted (make format rewrites them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 40 clang-format -i
