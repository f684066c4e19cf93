#!/usr/bin/env python3
"""A process that is not the monitor but holds a pid file as the monitor
does: it takes the write lock of PIDFILE and writes its own pid into it.
It prints "ready", then for each signal it receives what the stand-in
monitor prints for it ("reload" for SIGHUP, "interrupt ignored" for SIGINT,
"mark" for SIGUSR1), so that one reader serves both; SIGTERM ends it after
"terminate". SIGWINCH is a mark too, one whose number comes after SIGTERM's.

    signal_recorder.py PIDFILE
"""
import fcntl
import os
import signal
import sys


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    os.ftruncate(fd, 0)
    os.write(fd, b"%d\n" % os.getpid())
    # Handlers of signals pending together run in the order of their
    # numbers: a SIGHUP or SIGINT sent before a SIGUSR1 is said before it.
    for sig, word in ((signal.SIGHUP, "reload"), (signal.SIGINT, "interrupt ignored"), (signal.SIGUSR1, "mark"),
                      (signal.SIGWINCH, "mark")):
        signal.signal(sig, lambda _s, _f, word=word: say(word))

    def terminate(_s, _f):
        say("terminate")
        sys.exit(0)

    signal.signal(signal.SIGTERM, terminate)
    say("ready")
    while True:
        signal.pause()


main()
