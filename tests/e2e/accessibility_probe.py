#!/usr/bin/python3
"""What a screen reader learns of Vesmo's main window over the accessibility bus.

Usage: accessibility_probe.py WINDOW-ID
Finds the program on the session's accessibility bus, checks the window's frame and its
controls, then presses keys in the window (xdotool) and checks that the focus the program
moves is reported, and that the status line's new text is announced. Prints what failed
and exits with 1, or prints "ok".
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

window_id = sys.argv[1]
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_program(deadline_s=60):
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "vesmo":
                frames = [a for a in walk(app) if a.getRole() == pyatspi.ROLE_FRAME]
                if frames:
                    return app
        time.sleep(0.2)
    sys.exit("FAIL: the program is not on the accessibility bus")


def has(accessible, state):
    return accessible.getState().contains(state)


def named(app, role, prefix):
    return [a for a in walk(app) if a.getRole() == role and a.name.startswith(prefix)]


app = find_program()

# The window: a frame named by its caption.
frames = [a for a in walk(app) if a.getRole() == pyatspi.ROLE_FRAME]
expect([f.name for f in frames] == ["Vesmo 2.0"],
       f"the window is not one frame named 'Vesmo 2.0': {[f.name for f in frames]}")

# The four intervals: radio buttons with their captions, "Low traffic" the checked one.
radios = [a for a in walk(app) if a.getRole() == pyatspi.ROLE_RADIO_BUTTON]
captions = ["Very low traffic", "Low traffic", "Medium traffic", "High traffic"]
expect([r.name.split("  ")[0] for r in radios] == captions,
       f"the radio buttons are {[r.name for r in radios]}")
expect([has(r, pyatspi.STATE_CHECKED) for r in radios] == [False, True, False, False],
       "'Low traffic' is not the one checked radio button")
checks = [a for a in walk(app) if a.getRole() == pyatspi.ROLE_CHECK_BOX]
expect(not any(c.name.startswith(tuple(captions)) for c in checks),
       "an interval is reported as a check box")

# What the keyboard reaches can take the focus.
for role, prefix in [(pyatspi.ROLE_PUSH_BUTTON, "Start"), (pyatspi.ROLE_PUSH_BUTTON, "Exit"),
                     (pyatspi.ROLE_PUSH_BUTTON, "About"),
                     (pyatspi.ROLE_CHECK_BOX, "Enable advanced mode"),
                     (pyatspi.ROLE_RADIO_BUTTON, "Low traffic")]:
    found = named(app, role, prefix)
    expect(len(found) == 1 and has(found[0], pyatspi.STATE_FOCUSABLE),
           f"'{prefix}' cannot take the focus")

# The focus follows the model: Down checks "Medium traffic" and keeps the focus in the
# group, Tab goes on to Start, Shift+Tab comes back. The status line's text is announced
# when Start begins a run and when Stop ends it.
focus_events = []
name_events = []


def on_focus(event):
    if event.detail1 == 1:
        focus_events.append(event.source.name)


def on_name(event):
    if event.source is not None and event.source.getRole() == pyatspi.ROLE_LABEL:
        name_events.append(event.source.name)


def press(*keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    for key in keys:
        subprocess.run(["xdotool", "key", key], check=True)


def focus_on(prefix):
    return lambda: bool(focus_events) and focus_events[-1].startswith(prefix)


steps = [
    ("Down", focus_on("Medium traffic")),
    ("Tab", focus_on("Start")),
    ("shift+Tab", focus_on("Medium traffic")),
    ("Tab space", lambda: "Simulating active connection.." in name_events),
    ("Tab space", lambda: "Connection terminated" in name_events),
]
results = []


def run_steps():
    for keys, done in steps:
        press(*keys.split())
        end = time.monotonic() + 30
        while not done() and time.monotonic() < end:
            GLib.MainContext.default().iteration(False)  # the events that came in
            time.sleep(0.05)
        results.append((keys, bool(done())))
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
GLib.timeout_add(100, run_steps)
pyatspi.Registry.start(gil=False)

expect(len(results) == len(steps), f"only {len(results)} of {len(steps)} key steps ran")
for keys, ok in results:
    expect(ok, f"after {keys}: focus events {focus_events}, status texts {name_events}")
medium = named(app, pyatspi.ROLE_RADIO_BUTTON, "Medium traffic")
expect(medium and has(medium[0], pyatspi.STATE_CHECKED), "'Medium traffic' is not checked")

if failures:
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print("ok")
