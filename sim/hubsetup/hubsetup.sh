#!/bin/sh
# Stand-in for the suite's agent configuration script, run through "sh".
#
#   sh hubsetup.sh -s KEY        prints the value of KEY and a line break
#   sh hubsetup.sh -e yes|no -a ADDR -p PORT -r [-k FILE]   applies them
#
# Its state is a directory: $KAVEX_HUBSETUP_SIM_DIR, else "state" beside the
# script. There each setting is a file named after its key (ServerHost,
# ServerPort, UseEnterpriseMode, PublicKeyFile; defaults "", 8443, no, "").
# KEY.err, when present, is written to standard error by "-s KEY". Every run
# is appended to "record": a line "call" (or "call -x" under "sh -x"), each
# argument on a line of its own, then "end". An apply exits with the status
# in "apply.status" (default 0), writing "apply.err" to standard error when
# it fails, and otherwise stores the values it was given. KEY.hang (for
# "-s KEY") or apply.hang (for an apply), when present, makes the run hang
# first for the seconds it holds (default 600) in a child of its own, after
# appending "SCRIPT_PID CHILD_PID" to "hung": what stops a run must stop both.
dir=${KAVEX_HUBSETUP_SIM_DIR:-$(dirname "$0")/state}
mkdir -p "$dir" 2>/dev/null
{
    case $- in *x*) echo "call -x" ;; *) echo "call" ;; esac
    for a in "$@"; do printf '%s\n' "$a"; done
    echo "end"
} >> "$dir/record" 2>/dev/null

hang() {
    [ -f "$dir/$1.hang" ] || return 0
    seconds=$(cat "$dir/$1.hang")
    sleep "${seconds:-600}" &
    echo "$$ $!" >> "$dir/hung"
    wait
}

value() {
    if [ -f "$dir/$1" ]; then cat "$dir/$1"; else printf '%s\n' "$2"; fi
}

if [ "$1" = "-s" ]; then
    hang "$2"
    [ -f "$dir/$2.err" ] && cat "$dir/$2.err" >&2
    case $2 in
        ServerHost) value ServerHost "" ;;
        ServerPort) value ServerPort 8443 ;;
        UseEnterpriseMode) value UseEnterpriseMode no ;;
        PublicKeyFile) value PublicKeyFile "" ;;
        *) echo "unknown setting $2" >&2; exit 1 ;;
    esac
    exit 0
fi

hang apply
status=$(cat "$dir/apply.status" 2>/dev/null || echo 0)
if [ "$status" != 0 ]; then
    cat "$dir/apply.err" >&2 2>/dev/null
    exit "$status"
fi
key=
while [ $# -gt 0 ]; do
    case $1 in
        -e) mode=$2; shift ;;
        -a) host=$2; shift ;;
        -p) port=$2; shift ;;
        -k) key=$2; shift ;;
        -r) ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
printf '%s\n' "$mode" > "$dir/UseEnterpriseMode"
printf '%s\n' "$host" > "$dir/ServerHost"
printf '%s\n' "$port" > "$dir/ServerPort"
printf '%s\n' "$key" > "$dir/PublicKeyFile"
exit 0
