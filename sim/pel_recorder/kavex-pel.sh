#!/bin/sh
# Stand-in for the main program as the file-manager module starts it: records
# whether it runs as a session leader, the path it was started by and each
# argument, every entry ended by a NUL byte, in a file of its own in the
# directory KAVEX_TEST_ARGV_RECORDS, named "start." and a name no other start
# takes. A record appears whole or not at all (rename), so a test can wait for
# the records. Ends with the status KAVEX_TEST_EXIT_STATUS, 0 when unset.
set -eu
dir=$KAVEX_TEST_ARGV_RECORDS
# Field 6 of /proc/<pid>/stat is the session id; the command name in field 2
# is this script's own name, which holds no blank.
sid=$(cut -d' ' -f6 "/proc/$$/stat")
if [ "$sid" = "$$" ]; then leader=session-leader; else leader=not-session-leader; fi
printf '%s\0' "$leader" "$0" "$@" > "$dir/.part.$$"
mv "$dir/.part.$$" "$dir/start.$$.$(date +%s%N)"
exit "${KAVEX_TEST_EXIT_STATUS:-0}"
