#!/usr/bin/env python3
"""scripts/demo.sh read back through a pseudo-terminal, as a newcomer's terminal shows it:
one progress bar that each new value rewrites with a carriage return, the tool's lines
beside it, none of the lines a newcomer cannot place, and the demo's result lines.

Usage: demo_console_test.py SOURCE_DIR"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time

source = sys.argv[1]
recorder = f"/dev/shm/demo-console-test.{os.getpid()}"
main, sub = pty.openpty()
proc = subprocess.Popen([os.path.join(source, "scripts/demo.sh"), recorder],
                        stdin=subprocess.DEVNULL, stdout=sub, stderr=sub, close_fds=True)
os.close(sub)
screen = b""
deadline = time.monotonic() + 300
while time.monotonic() < deadline:
    ready, _, _ = select.select([main], [], [], 1.0)
    if not ready:
        if proc.poll() is not None:
            break
        continue
    try:
        data = os.read(main, 65536)
    except OSError:  # the terminal's other end closed: the demo ended
        break
    if not data:
        break
    screen += data
status = proc.wait(timeout=60)
os.close(main)
subprocess.run([os.path.join(source, "sim/recorder"), "rm", recorder],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
shutil.rmtree(recorder, ignore_errors=True)

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

text = screen.decode("utf-8", "replace")
check(status == 0, f"demo.sh ended with status {status}")
# Each bar value after a carriage return; every value after the first rewrites the same
# line, so no newline may come between two of them except where a tool line is reprinted
# above the bar ("\r\033[K" LINE "\n" BAR).
bars = re.findall(r"\r(\[[#.]{40}\] +(\d+)%)", text)
values = [int(v) for _, v in bars]
check(len(set(values)) >= 2, f"fewer than two bar values drawn with a carriage return: {values}")
check(values and values[-1] == 100, f"the bar does not end at 100: {values}")
check("progress [" not in text, "a bar printed as a line of its own (a column of bars)")
check(not re.search(r"^\[[#.]{40}\] +\d+%\r?\n\[", text, re.M),
      "two bars one under the other")
for line in ["== update -tftp 127.0.0.1 all", "Start update process: update -tftp 127.0.0.1 all",
             "Write flash over.", "update all success!", "Update success. System reboot now...",
             "== partitions (flash model digests before -> after)", "CHANGED",
             "== the recorder rebooted"]:
    check(line in text, f"missing from the console: {line!r}")
for noise in ["no process killed", "after encode, szUpdatePara", "Erasing ", "ninja:",
              "Re-checking globbed"]:
    check(noise not in text, f"noise on the console: {noise!r}")
# A tool line is never glued behind the bar.
check(not re.search(r"\d+%[A-Za-z/]", text), "a tool line glued to the bar")

if failures:
    sys.stdout.write("".join(f"FAIL: {f}\n" for f in failures))
    sys.stdout.write("--- the console, carriage returns shown as \\r ---\n")
    sys.stdout.write(text.replace("\r", "\\r"))
    sys.exit(1)
print(f"demo console: {len(values)} bar values on one line ({values}), result lines present")
