"""What the tests that read the program through pyatspi share: waiting while the client's own
loop turns (the events it hears, and the program's calls to its key listeners, come through that
loop), and the events it heard."""
from harness.waiting import wait_until


def pumped(condition):
    """`condition`, asked after the client has taken in everything that has come."""
    def check():
        from gi.repository import GLib  # pyatspi's own main loop library
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return condition()
    return check


def wait_for(condition, what, timeout=10.0):
    return wait_until(pumped(condition), timeout, what)


def states(accessible):
    return set(accessible.getState().getStates())


class HeardEvents(list):
    """The events a client heard, as (type, role, name, detail1); called as the listener."""

    __hash__ = object.__hash__  # the client library keeps its listeners by themselves

    def __call__(self, event):
        try:
            self.append((event.type, event.source.getRole(), event.source.name, event.detail1))
        except Exception:  # a source gone by the time it is read: its event still counts
            self.append((event.type, None, None, event.detail1))


def open_message(application):
    """The open message as the client sees it: the application's window other than the main one."""
    return wait_for(lambda: application.childCount == 2 and application[1], "a message on the bus")


def assert_focus(application, focused, window):
    """`focused` alone of the application's buttons has the focused state, `window` alone of its
    windows is active."""
    import pyatspi  # imported by the test already, in the session's environment

    def right():
        windows = list(application)
        buttons = [button for w in windows for button in w if button.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        return (all((pyatspi.STATE_FOCUSED in states(b)) == (b.name == focused) for b in buttons)
                and all((pyatspi.STATE_ACTIVE in states(w)) == (w.name == window) for w in windows))
    wait_for(right, f"{focused} focused in the active window {window!r}")
