#!/usr/bin/env python3
"""Runs CTest, and the tests that failed once more, showing every first failure as it was.

Usage: scripts/ctest-retry.py BUILD-DIR [CTEST-ARG...]

The first run writes a JUnit report. When a test fails, this prints its name, what kind of
failure it was and its whole output from that attempt, then runs the failed tests again; the
status is the second run's. The kind is read from the output:
- "checks passed, then the process failed": the test runner's own line says every check passed
  (GoogleTest's "[  PASSED  ]" with no "[  FAILED  ]", unittest's closing "OK"), yet the test
  ended with a failing status: Wine itself dying as a process ends, after the test was done;
- "a check failed or the test did not finish": anything else, which is how a fault of the
  program shows. It is retried too, so that a run can tell a fault from a passing accident,
  and its first output stays in the log, above the summary that names it again.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def checks_passed(output):
    if "[  PASSED  ]" in output and "[  FAILED  ]" not in output:
        return True
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return any(re.fullmatch(r"OK( \(.*\))?", line) for line in lines[-3:]) and "FAILED (" not in output


def failures(report):
    """(name, output) of each test the JUnit report has as failed."""
    found = []
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            output = case.findtext("system-out") or ""
            found.append((case.get("name"), output))
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: scripts/ctest-retry.py BUILD-DIR [CTEST-ARG...]")
    build, arguments = sys.argv[1], sys.argv[2:]
    report = os.path.join(os.path.abspath(build), "Testing", "first-attempt.xml")
    first = subprocess.run(["ctest", "--test-dir", build, "--output-junit", report, *arguments])
    if first.returncode == 0:
        return 0
    if not os.path.exists(report):
        print(f"ctest-retry: ctest ended with status {first.returncode} before it ran the tests", file=sys.stderr)
        return first.returncode
    failed = failures(report)
    if not failed:
        print(f"ctest-retry: ctest ended with status {first.returncode} but no test failed", file=sys.stderr)
        return first.returncode
    kinds = []
    for name, output in failed:
        kind = ("checks passed, then the process failed" if checks_passed(output)
                else "a check failed or the test did not finish")
        kinds.append((name, kind))
        print(f"\n==== {name} failed on its first attempt ({kind}); its output:\n{output.rstrip()}\n"
              f"==== end of {name}'s first attempt\n", flush=True)
    second = subprocess.run(["ctest", "--test-dir", build, "--rerun-failed", "--output-on-failure", *arguments])
    again = set()
    if second.returncode != 0:
        # CTest lists what failed in its last run as NUMBER:NAME lines.
        with open(os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")) as f:
            again = {line.strip().partition(":")[2] for line in f if line.strip()}
    print("\nctest-retry: tests run once more after a first failure:")
    for name, kind in kinds:
        print(f"  {name}: first attempt: {kind}; second attempt: {'failed' if name in again else 'passed'}")
    return second.returncode


if __name__ == "__main__":
    sys.exit(main())
