#!/usr/bin/python3
"""What a screen reader learns of Vesmo's main window over the accessibility bus, and what
its actions on the controls do.

Usage: accessibility_probe.py WINDOW-ID
       accessibility_probe.py WINDOW-ID ACTION NAME

The first form finds the program on the session's accessibility bus, checks the window's
frame and its controls, then presses keys in the window (xdotool) and does the controls'
accessible actions, as a screen reader does them on the user's behalf, and checks that
they go where a click or a key goes: the focus the program moves is reported, the status
line's new text is announced, and a control that takes no input (disabled, or behind the
About window) does nothing. Prints what failed and exits with 1, or prints "ok".

The second form does the accessible ACTION ("press", "toggle") of the one control whose
name begins with NAME, and exits with 1 when the control offers no such action.
"""
import subprocess
import sys
import time

import pyatspi

from accessible_tree import walk
from gi.repository import GLib

window_id = sys.argv[1]
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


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


def the(role, prefix):
    """The one control of the role whose name begins with prefix."""
    found = named(app, role, prefix)
    if len(found) != 1:
        raise LookupError(f"{len(found)} controls named '{prefix}'")
    return found[0]


def action_names(accessible):
    try:
        actions = accessible.queryAction()
    except NotImplementedError:  # no actions at all: a label, a panel
        return []
    return [actions.getName(i).lower() for i in range(actions.nActions)]


def do_action(accessible, name):
    """Does the named action; False when the control offers none such."""
    names = action_names(accessible)
    if name not in names:
        return False
    return bool(accessible.queryAction().doAction(names.index(name)))


def do_action_at(accessible, index):
    """Does the action at index, as a screen reader holding an older list of the control's
    actions does; False when the program refuses the call."""
    try:
        return bool(accessible.queryAction().doAction(index))
    except Exception:  # an index the control no longer has is an error reply
        return False


app = find_program()
if len(sys.argv) == 4:
    action, prefix = sys.argv[2], sys.argv[3]
    found = [a for a in walk(app) if a.name.startswith(prefix) and action in action_names(a)]
    if len(found) != 1:
        print(f"FAIL: {len(found)} controls named '{prefix}' offer a {action} action")
        sys.exit(1)
    try:
        done = do_action(found[0], action)
    except GLib.GError:
        done = True  # the program can end (Exit) before its answer is out; the caller checks
    if not done:
        print(f"FAIL: '{prefix}' refused its {action} action")
    sys.exit(0 if done else 1)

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

# The actions a screen reader finds: a button is pressed, a box or radio button toggled,
# and what takes the focus can be given it.
start = the(pyatspi.ROLE_PUSH_BUTTON, "Start")
stop = the(pyatspi.ROLE_PUSH_BUTTON, "Stop")
advanced = the(pyatspi.ROLE_CHECK_BOX, "Enable advanced mode")
for accessible, wanted in [(start, ["press", "setfocus"]), (advanced, ["toggle", "setfocus"]),
                           (the(pyatspi.ROLE_RADIO_BUTTON, "High traffic"), ["toggle"])]:
    expect(action_names(accessible) == wanted,
           f"'{accessible.name}' offers {action_names(accessible)}, not {wanted}")
press_index = action_names(start).index("press")

# The focus follows the model: Down checks "Medium traffic" and keeps the focus in the
# group, Tab goes on to Start, Shift+Tab comes back. Where a screen reader puts the focus,
# the model has it: Tab goes on from there. Toggling a radio button checks it, as a click
# does. The status line's text is announced when Start begins a run and when Stop ends it.
# During the run Start and the intervals take no input, from a screen reader neither; nor
# does the hidden Reconnect. While the About window is up, the main window takes none: a
# toggle, a press or a focus request on it changes nothing, neither at once nor when the
# window has gone.
focus_events = []
name_events = []


def on_focus(event):
    if event.detail1 == 1:
        focus_events.append(event.source.name)


def window_of(accessible):
    while accessible is not None and accessible.getRole() not in (pyatspi.ROLE_FRAME,
                                                                  pyatspi.ROLE_DIALOG):
        accessible = accessible.parent
    return accessible.name if accessible is not None else None


def on_name(event):
    # The main window's labels; the About window's come up with their texts.
    source = event.source
    if source is not None and source.getRole() == pyatspi.ROLE_LABEL and \
            window_of(source) == "Vesmo 2.0":
        name_events.append(source.name)


def press(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    for key in keys:
        subprocess.run(["xdotool", "key", key], check=True)


def keys(text, caption=None):
    """Keys typed into the main window, or into the window with the caption."""
    def type_keys():
        window = window_id
        if caption is not None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{caption}$"],
                                   capture_output=True, text=True).stdout.split()
            window = found[0] if found else window_id
        press(window, *text.split())
    return type_keys


def action(name, role, prefix):
    return lambda: expect(do_action(the(role, prefix), name),
                          f"'{prefix}' refused its {name} action")


def focus_on(prefix):
    return lambda: bool(focus_events) and focus_events[-1].startswith(prefix)


def checked_alone(prefix):
    return lambda: [r.name for r in radios if has(r, pyatspi.STATE_CHECKED)] == [
        r.name for r in radios if r.name.startswith(prefix)]


def both(*conditions):
    return lambda: all(condition() for condition in conditions)


def about_shown():
    return any(has(d, pyatspi.STATE_SHOWING)
               for d in named(app, pyatspi.ROLE_DIALOG, "Vesmo 2.0 About"))


def refused_while_running():
    """Start, pressed with the action it had before the run, and "Very low traffic"
    toggled: both disabled, they do nothing."""
    expect(action_names(start) == [], f"disabled Start offers {action_names(start)}")
    expect(not do_action_at(start, press_index), "disabled Start took its press action")
    very_low = the(pyatspi.ROLE_RADIO_BUTTON, "Very low traffic")
    expect(not do_action_at(very_low, 0), "disabled 'Very low traffic' took its toggle")


def do_every_action(*accessibles):
    for accessible in accessibles:
        for name in action_names(accessible):
            do_action(accessible, name)


def refused_behind_about():
    expect(not has(advanced, pyatspi.STATE_CHECKED) and not has(advanced, pyatspi.STATE_FOCUSED),
           "before: 'Enable advanced mode' is checked or focused")
    do_every_action(advanced, start, the(pyatspi.ROLE_PUSH_BUTTON, "Exit"))
    expect(not has(advanced, pyatspi.STATE_CHECKED),
           "behind the About window, 'Enable advanced mode' shows checked")


def main_window_unchanged():
    exit_button = the(pyatspi.ROLE_PUSH_BUTTON, "Exit")
    return (not has(advanced, pyatspi.STATE_CHECKED) and has(start, pyatspi.STATE_SENSITIVE) and
            not has(stop, pyatspi.STATE_SENSITIVE) and
            name_events[-1:] == ["Connection terminated"] and
            not any(has(a, pyatspi.STATE_FOCUSED) for a in [advanced, start, exit_button]))


steps = [
    (keys("Down"), focus_on("Medium traffic")),
    (keys("Tab"), focus_on("Start")),
    (keys("shift+Tab"), focus_on("Medium traffic")),
    (action("setfocus", pyatspi.ROLE_PUSH_BUTTON, "Exit"), focus_on("Exit")),
    (keys("Tab"), focus_on("About")),
    (action("toggle", pyatspi.ROLE_RADIO_BUTTON, "High traffic"),
     both(focus_on("High traffic"), checked_alone("High traffic"))),
    (action("toggle", pyatspi.ROLE_RADIO_BUTTON, "High traffic"), checked_alone("High traffic")),
    (keys("Tab space"), lambda: "Simulating active connection.." in name_events),
    (refused_while_running,
     lambda: not has(start, pyatspi.STATE_SENSITIVE) and has(stop, pyatspi.STATE_SENSITIVE)),
    (keys("Tab space"), both(lambda: "Connection terminated" in name_events,
                             lambda: has(start, pyatspi.STATE_SENSITIVE))),
    # Reconnect is hidden: it would start a run.
    (lambda: do_every_action(the(pyatspi.ROLE_PUSH_BUTTON, "Reconnect")), lambda: True),
    (action("press", pyatspi.ROLE_PUSH_BUTTON, "About"), about_shown),
    # The About window is made when it is first shown, with its buttons' actions ours too.
    (action("setfocus", pyatspi.ROLE_PUSH_BUTTON, "Website"), focus_on("Website")),
    (keys("Tab", caption="Vesmo 2.0 About"), focus_on("Close Window")),
    (refused_behind_about, lambda: True),
    (action("press", pyatspi.ROLE_PUSH_BUTTON, "Close Window"), lambda: not about_shown()),
    (lambda: None, main_window_unchanged),
    (lambda: expect(checked_alone("High traffic")(), "'High traffic' is not the one checked "
                    "interval"), lambda: True),
]
results = []


def run_steps():
    try:
        for number, (do, done) in enumerate(steps, 1):
            do()
            end = time.monotonic() + 30
            while not done() and time.monotonic() < end:
                GLib.MainContext.default().iteration(False)  # the events that came in
                time.sleep(0.05)
            results.append((number, bool(done())))
    except BaseException as error:  # ends the listening below in any case
        failures.append(f"step {len(results) + 1}: {error!r}")
    finally:
        pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
GLib.timeout_add(100, run_steps)
pyatspi.Registry.start(gil=False)

expect(len(results) == len(steps), f"only {len(results)} of {len(steps)} steps ran")
for number, ok in results:
    expect(ok, f"after step {number}: focus events {focus_events}, status texts {name_events}")

if failures:
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print("ok")
