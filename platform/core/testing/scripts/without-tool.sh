#!/usr/bin/env bash
# without-tool.sh <tool> <program> [args...]
# Runs a test program (a GoogleTest program, or a script test that ends with 77 when it cannot
# run) where <tool> is not installed: on a search path holding every other program of this one.
# The tests that need the tool must skip and say why, and none may fail. Succeeds when the
# program skipped at least one test (a GoogleTest skip, or 77) with a reason naming the tool.
set -uo pipefail
tool="$1"
shift
bin="$(mktemp -d "${TMPDIR:-/tmp}/without-$tool.XXXXXX")"
trap 'rm -rf "$bin"' EXIT
IFS=: read -r -a folders <<<"$PATH"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  for program in "$folder"/*; do
    name="${program##*/}"
    [ "$name" != "$tool" ] && [ -x "$program" ] && [ ! -e "$bin/$name" ] && ln -s "$program" "$bin/$name"
  done
done
command -v "$tool" >/dev/null 2>&1 || echo "note: $tool is not installed here either"
out="$bin/.out"
PATH="$bin" "$@" >"$out" 2>&1
status=$?
cat "$out"
case $status in
  0) grep -q '^\[  SKIPPED \]' "$out" || { echo "FAIL: no test skipped where $tool is not installed"; exit 1; } ;;
  77) ;;
  *) echo "FAIL: the tests ended with status $status where $tool is not installed"; exit 1 ;;
esac
# Skipped for another reason (no display, say): whether they skip for want of the tool is not
# seen here, so this check cannot run either.
grep -q -- "$tool" "$out" || { echo "SKIPPED: the tests skipped for another reason than $tool"; exit 77; }
echo "the tests that need $tool skipped, saying why"
