#!/usr/bin/python3
"""The state of Vesmo's controls as the program reports it over the accessibility bus.

Reads questions from its input, one a line, split by tabs: WINDOW (its caption), CAPTION
(the control's whole caption) and BOX ("LEFT TOP WIDTH HEIGHT" in the window's client area,
from the layout dump). Answers each with one line: "CHECKED ENABLED" (yes or no each), a
tab and the control's text, empty while it is hidden; or "missing" and why. The control is
the one named by its caption or, where none is (the status line, whose caption the program
changes), the one at the box's place.
"""
import sys

import pyatspi

from accessible_tree import walk

WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vesmo":
            return app
    return None


def corner(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x, extents.y


def find(window_caption, caption, box):
    app = program()
    if app is None:
        return None, "the program is not on the accessibility bus"
    windows = [a for a in walk(app) if a.getRole() in WINDOW_ROLES and a.name == window_caption]
    if len(windows) != 1:
        return None, f"{len(windows)} windows captioned '{window_caption}'"
    window = windows[0]
    controls = [a for a in walk(window) if a is not window]
    named = [a for a in controls if a.name == caption]
    if len(named) == 1:
        return named[0], None
    left, top = (int(n) for n in box.split()[:2])
    window_x, window_y = corner(window)
    placed = [a for a in controls if a.getRole() != pyatspi.ROLE_PANEL and
              corner(a) == (window_x + left, window_y + top)]
    if len(placed) == 1:
        return placed[0], None
    return None, f"{len(named)} controls captioned '{caption}', {len(placed)} at {left},{top}"


# What was found, kept while it stands: each walk of the tree is many calls that the
# program answers on its main thread, between the scenario's clicks. A control found by
# its caption stands while it keeps the caption; one found at its place, while it lives.
found = {}


def lookup(question):
    if question in found:
        control, by_place = found[question]
        try:
            if not control.getState().contains(pyatspi.STATE_DEFUNCT) and (
                    by_place or control.name == question[1]):
                return control, None
        except Exception:  # gone with its window or the program
            pass
    control, why = find(*question)
    if control is not None:
        found[question] = (control, control.name != question[1])
    return control, why


def yes_no(value):
    return "yes" if value else "no"


def answer(line):
    control, why = lookup(tuple(line.rstrip("\n").split("\t")))
    if control is None:
        return f"missing {why}"
    states = control.getState()
    showing = states.contains(pyatspi.STATE_SHOWING)
    return (f"{yes_no(states.contains(pyatspi.STATE_CHECKED))} "
            f"{yes_no(states.contains(pyatspi.STATE_SENSITIVE))}\t"
            f"{control.name if showing else ''}")


for question in iter(sys.stdin.readline, ""):
    try:
        reply = answer(question)
    except Exception as error:  # the program went away or changed under the question
        reply = f"missing {error!r}"
    print(reply, flush=True)
