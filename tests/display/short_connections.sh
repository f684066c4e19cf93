#!/bin/sh
# Eight loops side by side, each opening and closing sixty short connections
# to the test display (xdpyinfo), as test programs that start and end beside
# each other do; fails when the server dropped any of them. Without a display
# it is skipped (77).
set -u
if [ -z "${DISPLAY:-}" ]; then
  echo "no display"
  exit 77
fi
loops=8 runs=60
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
loop=0
while [ "$loop" -lt "$loops" ]; do
  loop=$((loop + 1))
  (
    run=0
    while [ "$run" -lt "$runs" ]; do
      run=$((run + 1))
      xdpyinfo >/dev/null 2>"$dir/error.$loop.$run" || echo "$loop.$run" >>"$dir/dropped.$loop"
    done
  ) &
done
wait
dropped=$(cat "$dir"/dropped.* 2>/dev/null | wc -l)
if [ "$dropped" -gt 0 ]; then
  echo "$dropped of $((loops * runs)) connections to $DISPLAY failed:" >&2
  for run in $(cat "$dir"/dropped.*); do
    cat "$dir/error.$run"
  done | sort | uniq -c >&2
  exit 1
fi
echo "$((loops * runs)) connections to $DISPLAY, none failed"
