#!/bin/sh
# Stand-in for the main program as the file-manager module starts it: records
# whether it runs as a session leader, the path it was started by and each
# argument, every entry ended by a NUL byte, in the file named by
# KAVEX_TEST_ARGV_RECORD. The record appears whole or not at all (rename), so
# a test can wait for it to exist.
set -eu
out=$KAVEX_TEST_ARGV_RECORD
# Field 6 of /proc/<pid>/stat is the session id; the command name in field 2
# is this script's own name, which holds no blank.
sid=$(cut -d' ' -f6 "/proc/$$/stat")
if [ "$sid" = "$$" ]; then leader=session-leader; else leader=not-session-leader; fi
printf '%s\0' "$leader" "$0" "$@" > "$out.part"
mv "$out.part" "$out"
