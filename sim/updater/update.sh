#!/bin/sh
# Stand-in of the suite's updater script for tests and demo runs. The program
# runs it without arguments, so it takes its settings from the environment:
#
#   KAVEX_UPDATER_LOG     file that gets one line per run:
#                         "<epoch seconds> args=<arguments> LANG=<LANG> pid=<pid> child=<pid>"
#   KAVEX_UPDATER_SLEEP   seconds a child of the script sleeps before the
#                         script ends (default 0); a stop of the whole process
#                         group ends both
#   KAVEX_UPDATER_STAMP   "yes": write the epoch seconds into
#                         $HOME/.kavex/bases/timestamp, as a real update does
#   KAVEX_UPDATER_STATUS  exit status (default 0); "sigint": the script ends
#                         by SIGINT to its process group, as after a Ctrl-C

sleep "${KAVEX_UPDATER_SLEEP:-0}" &
child=$!
if [ -n "${KAVEX_UPDATER_LOG:-}" ]; then
    printf '%s args=%s LANG=%s pid=%s child=%s\n' "$(date +%s)" "$*" "${LANG:-}" "$$" "$child" \
        >> "$KAVEX_UPDATER_LOG"
fi
wait "$child"
if [ "${KAVEX_UPDATER_STAMP:-}" = yes ]; then
    mkdir -p "$HOME/.kavex/bases" && date +%s > "$HOME/.kavex/bases/timestamp"
fi
if [ "${KAVEX_UPDATER_STATUS:-}" = sigint ]; then
    kill -INT 0
fi
exit "${KAVEX_UPDATER_STATUS:-0}"
