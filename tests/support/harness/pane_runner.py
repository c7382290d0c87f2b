"""Runs a program in a tmux pane and reports how it ended. Started as the pane's command:

    pane_runner.py CHANNEL REPORT [--block-hangup] [--cores] [--harness=PID] -- PROGRAM [ARGUMENT...]

It waits until the harness signals CHANNEL (tmux wait-for), so that the harness sees every byte
the program writes, then runs PROGRAM. The report file gets "pid N" once the program runs, and
once it has ended "status N", "signal N" when a signal ended it, "core" when that left a core
dump, and "echo 0|1" for whether the terminal echoes again. The status also goes on the screen.
--block-hangup starts the program with SIGHUP blocked, and the runner then outlives a hang-up of
the terminal to report how the program ended; --cores lets the program dump core. Once the
program has ended, the runner ends with its terminal's input. With --harness, the program is
killed, and the runner ends (and with it the pane and its tmux server), once process PID, the
test harness that started the terminal, has gone: a harness killed at its timeout cannot close
its terminals itself.
"""
import os
import resource
import signal
import subprocess
import sys
import termios
import threading
import time


def report(path, line):
    with open(path, "a", encoding="ascii") as file:
        file.write(line + "\n")


def end_with(harness, program):
    """Kills `program`, then ends the runner, once process `harness` has gone."""
    while True:
        time.sleep(0.5)
        try:
            os.kill(harness, 0)
        except ProcessLookupError:
            try:
                os.kill(program, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os._exit(1)
        except PermissionError:
            pass  # a process of another user has that number: it still runs


def main(argv):
    channel, report_path = argv[1], argv[2]
    options = argv[3:argv.index("--")]
    command = argv[argv.index("--") + 1:]
    if "--block-hangup" in options:
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.alarm(900)  # never outlive a forgotten test by much
    # The tmux client refuses a TERM it does not know; the program is to be tried with one.
    subprocess.run(["tmux", "wait-for", channel], check=True, env=dict(os.environ, TERM="screen"))

    pid = os.fork()
    if pid == 0:
        # Python ignores these two; the program starts as a shell would start it.
        for number in (signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        signal.alarm(0)
        if "--block-hangup" in options:
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})
        if "--cores" in options:
            _, hard = resource.getrlimit(resource.RLIMIT_CORE)
            resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
        try:
            os.execv(command[0], command)
        finally:
            os._exit(127)
    harness = [int(option.split("=", 1)[1]) for option in options if option.startswith("--harness=")]
    if harness:
        threading.Thread(target=end_with, args=(harness[0], pid), daemon=True).start()
    report(report_path, f"pid {pid}")
    _, wait_status = os.waitpid(pid, 0)
    lines = []
    if os.WIFSIGNALED(wait_status):
        number = os.WTERMSIG(wait_status)
        lines += [f"status {128 + number}", f"signal {number}"] + (["core"] if os.WCOREDUMP(wait_status) else [])
    else:
        lines.append(f"status {os.WEXITSTATUS(wait_status)}")
    try:
        lines.append(f"echo {1 if termios.tcgetattr(0)[3] & termios.ECHO else 0}")
    except termios.error:
        pass  # the terminal is gone
    report(report_path, "\n".join(lines))  # in one piece: a reader sees all of it or none
    try:
        # No line feed after it: on a terminal of one row it would scroll the status away.
        print(f"STATUS={lines[0].split()[1]}", end="", flush=True)
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass  # the terminal hung up


if __name__ == "__main__":
    main(sys.argv)
