#!/bin/sh
# Runs the run command's demo against the test build's staging root and
# checks what a newcomer gets: three PNG pictures of the whole screen that
# are not blank, a log without GTK warnings and without lines at warning
# level or above other than the one the demo causes (no session manager), and
# none of the processes it started still running.
#   check_demo.sh SOURCE_DIR STAGE WORK
set -eu
top=$1 stage=$2 work=$3
rm -rf "$work"
status=0
"$top/scripts/run-staged" "$stage" "$work" --demo 2>"$work.err" || status=$?
cat "$work.err" >&2
[ "$status" -eq 0 ] || { echo "the demo exited with $status" >&2; exit 1; }

for p in control-panel scan results; do
  f=$work/demo/$p.png
  [ "$(identify -format '%m %w %h' "$f")" = "PNG 1280 1024" ] || { echo "$p: not a PNG of the screen" >&2; exit 1; }
  colours=$(identify -format '%k' "$f")
  [ "$colours" -gt 16 ] || { echo "$p: blank ($colours colours)" >&2; exit 1; }
done

log=$work/kavex-pel.log
# Provoked on purpose: no session manager, and no central-protection agent
# runs beside the demo, which start-up's check of the agent says once.
bad=$(grep -E '\} (WARNING|ERROR|ALERT|CRIT|EMERG|PANIC) *:' "$log" |
  grep -v -e 'failed to create X session' -e 'Cannot change settings: agent is not ok!' || true)
[ -z "$bad" ] || { echo "warnings in the log:" >&2; echo "$bad" >&2; exit 1; }
if grep -E -- '-(CRITICAL|WARNING) \*\*' "$log" >&2; then
  echo "GLib warnings in the log" >&2
  exit 1
fi
grep -q 'scanning finished' "$log" || { echo "no scan in the log" >&2; exit 1; }

# Everything it started has ended, and the temporary home is gone.
while read -r pid; do
  if kill -0 "$pid" 2>/dev/null; then
    echo "process $pid is still running: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    exit 1
  fi
done <"$work/started"
home=$(sed -n 's/^kavex-pel: home \(.*\), display .*/\1/p' "$work.err")
case "$home" in
/tmp/kavex-run-home.*) [ ! -e "$home" ] || { echo "$home is left behind" >&2; exit 1; } ;;
*) echo "the demo ran in the home '$home'" >&2; exit 1 ;;
esac
echo "demo passed: $(ls "$work/demo")"
