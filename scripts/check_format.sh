#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# third_party/ keeps its upstream's own layout.
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!third_party')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check_format: files above differ from .clang-format" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files follow .clang-format"
