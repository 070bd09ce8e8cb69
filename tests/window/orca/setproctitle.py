"""The process title for a window test's Orca. Orca names its process "orca" through this module
when there is one; here it is named "orca-test" instead, so that a user's Orca, which refuses to
start while it finds another process named "orca" of the user (`pgrep -u UID -x orca`), never
takes a test's Orca for one of its own."""

import ctypes

PR_SET_NAME = 15


def setproctitle(title):
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_NAME, b"orca-test", 0, 0, 0)
