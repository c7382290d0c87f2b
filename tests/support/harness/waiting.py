"""Waiting for something with a deadline. A wait whose deadline passes fails, and says what it
waited for."""
import time

POLL_INTERVAL = 0.01
# How long a wait may take before it counts as failed. Generous, as a machine busy with other
# work can be slow to start a program or draw a window: a wait ends as soon as its condition
# holds, so the figure measures nothing, and a test never passes by it.
DEADLINE = 30.0


def describe(what):
    return what() if callable(what) else what


def wait_until(condition, timeout=DEADLINE, what="a condition"):
    """The first true value `condition()` gives; an AssertionError naming `what` when none came
    within `timeout` seconds. `what` may be a callable, asked at the deadline, so that the
    failure can show the state it ended in."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {describe(what)}")
        time.sleep(POLL_INTERVAL)
