#!/bin/sh
# Stand-in of the suite's scheduled-scan script. Called with a minute and an
# hour it makes the user's crontab start a scan daily at that time; called
# without them it removes that entry. Settings as for
# update-system-crontab.sh (KAVEX_SCHEDULE_LOG gets a line "update-crontab.sh"
# first).

tag="# kavex scheduled scan"
if [ -n "${KAVEX_SCHEDULE_LOG:-}" ]; then
    { echo "update-crontab.sh"; for a in "$@"; do echo "$a"; done; } >> "$KAVEX_SCHEDULE_LOG"
fi
if [ "${KAVEX_SCHEDULE_HANG:-}" = update-crontab.sh ]; then
    sleep "${KAVEX_SCHEDULE_HANG_SECONDS:-600}" &
    [ -n "${KAVEX_SCHEDULE_HUNG:-}" ] && echo "$$ $!" >> "$KAVEX_SCHEDULE_HUNG"
    wait
fi
status="${KAVEX_SCHEDULE_STATUS:-0}"
case "${KAVEX_SCHEDULE_FAILING:-update-crontab.sh}" in
    update-crontab.sh) ;;
    *) status=0 ;;
esac
if [ "$status" != 0 ]; then
    [ -n "${KAVEX_SCHEDULE_ERROR:-}" ] && echo "$KAVEX_SCHEDULE_ERROR" >&2
    exit "$status"
fi
[ "${KAVEX_SCHEDULE_CRONTAB:-}" = yes ] || exit 0
if [ $# -ne 0 ] && [ $# -ne 2 ]; then
    echo "update-crontab.sh: a minute and an hour expected, got $#" >&2
    exit 2
fi
current=$(crontab -l 2>/dev/null | grep -v -F "$tag")
{
    [ -n "$current" ] && printf '%s\n' "$current"
    [ $# -eq 2 ] && printf '%s %s * * * /opt/kavex/bin/kavex-pel --scan %s\n' "$1" "$2" "$tag"
} | crontab - || exit 1
