#!/bin/sh
# Stand-in of the suite's updater schedule script. Called with five cron
# fields it makes the user's crontab run the updater with them; called without
# fields it removes that entry. Settings come from the environment:
#
#   KAVEX_SCHEDULE_LOG      file that gets the arguments, one per line, after
#                           a line "update-system-crontab.sh"
#   KAVEX_SCHEDULE_STATUS   exit status to end with (default 0); with a
#                           non-zero status nothing is installed
#   KAVEX_SCHEDULE_ERROR    text written to standard error with that status
#   KAVEX_SCHEDULE_FAILING  the name of the one script that ends with that
#                           status (default: both)
#   KAVEX_SCHEDULE_CRONTAB  "yes": install with crontab (the tests run it with
#                           the cron spool redirected)
#   KAVEX_SCHEDULE_HANG     the name of the one script that hangs once it has
#                           recorded its call: for the seconds in
#                           KAVEX_SCHEDULE_HANG_SECONDS (default 600), in a
#                           child of its own, after appending "SCRIPT_PID
#                           CHILD_PID" to the file KAVEX_SCHEDULE_HUNG when
#                           that is set: what stops the script must stop both

tag="# kavex updater"
if [ -n "${KAVEX_SCHEDULE_LOG:-}" ]; then
    { echo "update-system-crontab.sh"; for a in "$@"; do echo "$a"; done; } >> "$KAVEX_SCHEDULE_LOG"
fi
if [ "${KAVEX_SCHEDULE_HANG:-}" = update-system-crontab.sh ]; then
    sleep "${KAVEX_SCHEDULE_HANG_SECONDS:-600}" &
    [ -n "${KAVEX_SCHEDULE_HUNG:-}" ] && echo "$$ $!" >> "$KAVEX_SCHEDULE_HUNG"
    wait
fi
status="${KAVEX_SCHEDULE_STATUS:-0}"
case "${KAVEX_SCHEDULE_FAILING:-update-system-crontab.sh}" in
    update-system-crontab.sh) ;;
    *) status=0 ;;
esac
if [ "$status" != 0 ]; then
    [ -n "${KAVEX_SCHEDULE_ERROR:-}" ] && echo "$KAVEX_SCHEDULE_ERROR" >&2
    exit "$status"
fi
[ "${KAVEX_SCHEDULE_CRONTAB:-}" = yes ] || exit 0
if [ $# -ne 0 ] && [ $# -ne 5 ]; then
    echo "update-system-crontab.sh: 0 or 5 fields expected, got $#" >&2
    exit 2
fi
updater="$(dirname "$0")/update.sh"
current=$(crontab -l 2>/dev/null | grep -v -F "$tag")
{
    [ -n "$current" ] && printf '%s\n' "$current"
    [ $# -eq 5 ] && printf '%s %s %s %s %s %s %s\n' "$1" "$2" "$3" "$4" "$5" "$updater" "$tag"
} | crontab - || exit 1
