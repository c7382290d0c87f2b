"""Waiting for something with a deadline. A wait whose deadline passes fails, and says what it
waited for."""
import time

POLL_INTERVAL = 0.01


def describe(what):
    return what() if callable(what) else what


def wait_until(condition, timeout=10.0, what="a condition"):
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
