#!/bin/sh
# The run command on a machine without a display: it tells how to look at its
# private X server through a VNC server that serves it to this machine alone,
# the README's command with the display it names.
#   vnc_hint.sh SOURCE_DIR STAGE WORK
set -eu
top=$1 stage=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
status=0
env -u DISPLAY "$top/scripts/run-staged" "$stage" "$work" --version >/dev/null 2>"$work/err" || status=$?
cat "$work/err" >&2
[ "$status" -eq 0 ] || { echo "the run exited with $status" >&2; exit 1; }

display=$(sed -n 's/^kavex-pel: home .*, display \(:[0-9][0-9]*\)$/\1/p' "$work/err")
[ -n "$display" ] || { echo "the run named no display" >&2; exit 1; }
readme=$(sed -n 's/^ *\(x11vnc -display :[0-9][0-9]* [^#]*[^# ]\) *#.*/\1/p' "$top/README.md")
[ -n "$readme" ] || { echo "the README shows no x11vnc command" >&2; exit 1; }
case "$readme" in
*" -localhost"*) ;;
*) echo "the README's command serves the display beyond this machine: $readme" >&2; exit 1 ;;
esac
expected=$(printf '%s\n' "$readme" | sed "s/-display :[0-9][0-9]*/-display $display/")
grep -qF "'$expected'" "$work/err" || { echo "the run does not say '$expected'" >&2; exit 1; }
# The X server and everything else it started have ended.
while read -r pid; do
  if kill -0 "$pid" 2>/dev/null; then
    echo "process $pid is still running: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    exit 1
  fi
done <"$work/started"
echo "the run says '$expected'"
