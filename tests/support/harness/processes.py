"""Processes a test starts, ended whatever happens to the test.

Each process is started in a process group of its own (a session of its own: no controlling
terminal either, so a program under test never finds the terminal CTest was started from) and
asked to be killed by the kernel when the harness itself ends (PR_SET_PDEATHSIG): a harness that
CTest kills at a timeout, or that dies, leaves nothing running. A process that is ended here is
ended with its whole group, helpers it started included; whatever a test left running is ended
when the harness exits (atexit). The kernel's signal comes when the thread that started the
process ends: start processes from the harness's main thread.
"""
import atexit
import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_started = set()


def _die_with_the_harness():
    # Runs in the child between fork and exec; the setting survives exec.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def start(command, also_in_child=None, **options):
    """subprocess.Popen(command, **options), in a group of its own that ends with the harness;
    `also_in_child` is called in the child just before the command runs (as preexec_fn)."""
    def prepare():
        _die_with_the_harness()
        if also_in_child is not None:
            also_in_child()
    process = subprocess.Popen(command, start_new_session=True, preexec_fn=prepare, **options)
    _started.add(process)
    return process


def end(process, timeout=10):
    """Ends `process` and every process of its group (SIGKILL), waits for it, closes its pipes."""
    if process is None:
        return
    _started.discard(process)
    # Only while the leader is not yet reaped (a zombie keeps its group's number taken): once
    # reaped, the number may belong to someone else's group.
    if process.returncode is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)  # the group's number is the leader's pid
        except (ProcessLookupError, PermissionError):
            pass  # the group has ended already
    if process.poll() is None:
        try:
            process.kill()
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        pass  # not ours to wait for any longer: the kernel has the signal
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream is not None:
            try:
                stream.close()
            except OSError:
                pass


def finish(process, timeout=None, group=True):
    """Waits for `process` to end by itself (subprocess.TimeoutExpired after `timeout` seconds),
    then, with `group`, ends whatever it left running in its group (it is reaped only after
    that, so that its group's number cannot have gone to another group meanwhile). Returns its
    status."""
    if process.returncode is None:
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            try:
                if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None:
                    break
            except ChildProcessError:
                break  # reaped already
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(process.args, timeout)
            time.sleep(0.01)
        if group:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
    process.wait()
    _started.discard(process)
    return process.returncode


@atexit.register
def _end_everything_left():
    for process in list(_started):
        end(process, timeout=2)
