#!/bin/sh
# Runs a benchmark and checks that its report names every figure given after
# "--" and shows a number on each such line, and that it left nothing in its
# temporary directory (TMPDIR, one of this run's own):
#   reports_figures.sh PROGRAM ARGS... -- "label" "label" ...
set -u
cmd=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  cmd="$cmd '$1'"
  shift
done
[ $# -gt 0 ] && shift
tmp=$(mktemp -d)
out=$(TMPDIR=$tmp && export TMPDIR && eval "$cmd" 2>&1)
rc=$?
printf '%s\n' "$out"
left=$(ls -A "$tmp")
rm -rf "$tmp"
if [ $rc -ne 0 ]; then
  echo "benchmark failed with status $rc" >&2
  exit 1
fi
if [ -n "$left" ]; then
  echo "left behind in TMPDIR:" $left >&2
  exit 1
fi
missing=0
for label in "$@"; do
  line=$(printf '%s\n' "$out" | grep -F -- "$label" | head -n 1)
  if [ -z "$line" ] || ! printf '%s\n' "$line" | grep -Eq '[0-9]'; then
    echo "figure missing: $label" >&2
    missing=1
  fi
done
exit $missing
