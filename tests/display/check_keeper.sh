#!/bin/sh
# The display keeper on an X server of this test's own (started without
# -noreset, as plain xvfb-run starts it):
#   check_keeper.sh KEEPER
set -eu
keeper=$1
dir=$(mktemp -d)
pidfile=$dir/keeper.pid
xvfb=
cleanup() {
  "$keeper" stop "$pidfile" >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# Ended: gone, or a zombie its new parent has not reaped yet.
ended() {
  state=$(ps -o stat= -p "$1" || true)
  [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}
# Waits (a minute at most) until the process has ended.
wait_ended() {
  tries=0
  while ! ended "$1"; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || return 1
    sleep 0.1
  done
}
keeper_pid() { tr -d '\n' <"$pidfile"; }

# Without a display there is nothing to keep, and the setup succeeds.
(unset DISPLAY && "$keeper" start "$pidfile") || fail "start without a display returned $?"
[ ! -e "$pidfile" ] || fail "start without a display left $pidfile"

# A display where no server listens (the server's number is free until it
# starts below): nothing kept, and the setup says so (skipped).
mkfifo "$dir/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$dir/displayfd" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$dir/displayfd" || fail "Xvfb did not start"
export DISPLAY=":$number"
status=0
DISPLAY=":$((number + 1000))" "$keeper" start "$pidfile" || status=$?
[ "$status" -eq 77 ] || fail "start on a display without a server returned $status, not 77"

"$keeper" start "$pidfile" || fail "start returned $?"
first=$(keeper_pid)
! ended "$first" || fail "the keeper (pid $first) ended at once"
# With the keeper connected the server does not reset when another client
# leaves: the pointer that client moved stays where it put it (a reset puts
# it back in the middle of the screen).
xdotool mousemove 10 20
[ "$(xdotool getmouselocation --shell | head -n 2 | tr '\n' ' ')" = "X=10 Y=20 " ] ||
  fail "the server reset after its client left although the keeper is connected"

# A second start (a run interrupted before its cleanup) replaces the first.
"$keeper" start "$pidfile" || fail "second start returned $?"
second=$(keeper_pid)
[ "$second" != "$first" ] || fail "the second start kept the first keeper"
ended "$first" || fail "the first keeper (pid $first) still runs after the second start"

"$keeper" stop "$pidfile" || fail "stop returned $?"
ended "$second" || fail "the keeper (pid $second) still runs after stop"
[ ! -e "$pidfile" ] || fail "stop left $pidfile"
"$keeper" stop "$pidfile" || fail "stop without a keeper returned $?"

# A number left in the file by a keeper that ended long ago names no one to
# end: here this shell's own, which must survive the stop.
echo $$ >"$pidfile"
"$keeper" stop "$pidfile" || fail "stop with a stale number returned $?"
[ ! -e "$pidfile" ] || fail "stop left the stale $pidfile"

# The keeper ends by itself when its server goes away.
"$keeper" start "$pidfile" || fail "start returned $?"
third=$(keeper_pid)
kill "$xvfb"
wait "$xvfb" || true
xvfb=
wait_ended "$third" || fail "the keeper (pid $third) still runs a minute after its server ended"
echo "the keeper kept the display until stopped, replaced an earlier one and ended with its server"
