#!/bin/sh
# The one system tray of the test display, shared by the tray tests:
#   tray_host.sh start PIDFILE   starts trayer and waits until its panel is up
#   tray_host.sh stop PIDFILE    ends it
set -eu
case "$1" in
start)
  setsid trayer --edge bottom --align left --widthtype request </dev/null >/dev/null 2>&1 &
  echo $! > "$2"
  timeout 60 xdotool search --sync --classname trayer >/dev/null
  ;;
stop)
  [ -f "$2" ] && kill "$(cat "$2")" 2>/dev/null || true
  rm -f "$2"
  ;;
esac
