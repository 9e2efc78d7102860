#!/usr/bin/env python3
"""Starts a program in the signal state some launchers leave behind, which a program inherits across exec:
signal_launcher.py STATE PROGRAM [ARG...], STATE one of
- ignored_chld: SIGCHLD ignored (the system collects ended children itself);
- blocked: SIGTERM, SIGINT, SIGHUP and SIGQUIT blocked in the signal mask."""
import os
import signal
import sys

state, program = sys.argv[1], sys.argv[2]
if state == "ignored_chld":
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
elif state == "blocked":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT})
else:
    sys.exit(f"signal_launcher.py: no state {state}")
os.execv(program, sys.argv[2:])
