#!/usr/bin/env python3
"""Reads Weather's accessibility tree the way a screen reader does, through AT-SPI (pyatspi).

    accessible_tree.py dump [SECONDS]    waits until Weather shows a screen in its window, then
                                         prints the tree: one JSON object a line
    accessible_tree.py press NAME        presses the push button of that name (its first action),
                                         as a screen reader's user does
    accessible_tree.py listen            prints the announcements and focus changes of Weather
                                         as they come (one JSON object a line), after writing
                                         "listening" to standard error, until SIGTERM

Every line names the role, the name, the states, and for texts the text, for actions the key.
The accessibility bus is the one of the session bus in DBUS_SESSION_BUS_ADDRESS.
"""

import json
import signal
import sys
import time

import pyatspi
from gi.repository import GLib


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "Weather":
            return app
    return None


def describe(node, depth):
    states = node.getState()
    line = {
        "depth": depth,
        "role": node.getRoleName(),
        "name": node.name,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
    }
    try:
        text = node.queryText()
        line["text"] = text.getText(0, -1)
        line["caret"] = text.caretOffset
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        if action.nActions > 0:
            line["key"] = action.getKeyBinding(0)
            line["action"] = action.getName(0)
    except NotImplementedError:
        pass
    return line


def walk(node, depth, lines):
    lines.append(describe(node, depth))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, lines)


def dump(limit):
    deadline = time.monotonic() + limit
    while True:
        app = application()
        # The window holds the announcer and, once a screen shows, the screen before it.
        if app is not None and app.childCount > 0 and app.getChildAtIndex(0).childCount > 1:
            lines = []
            walk(app, 0, lines)
            for line in lines:
                print(json.dumps(line, ensure_ascii=False))
            return 0
        if time.monotonic() > deadline:
            print("no Weather with a screen on the accessibility bus", file=sys.stderr)
            return 1
        time.sleep(0.2)


def find_button(node, name):
    if node.getRoleName() == "push button" and node.name == name:
        return node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        found = find_button(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def press(name):
    app = application()
    button = find_button(app, name) if app is not None else None
    if button is None:
        print("no push button named " + name, file=sys.stderr)
        return 1
    return 0 if button.queryAction().doAction(0) else 1


def listen():
    def heard(event):
        source = event.source
        try:
            if source.getApplication().name != "Weather":
                return
            line = {"event": event.type, "role": source.getRoleName(), "name": source.name, "detail": event.detail1}
        except Exception:  # the source went while the event travelled
            return
        print(json.dumps(line, ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing", "object:state-changed:focused",
                                           "object:state-changed:selected")
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    GLib.timeout_add(200, lambda: (print("listening", file=sys.stderr, flush=True), False)[1])
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    mode = sys.argv[1] if len(sys.argv) > 1 else "dump"
    if mode == "dump":
        sys.exit(dump(float(sys.argv[2]) if len(sys.argv) > 2 else 20.0))
    if mode == "press" and len(sys.argv) > 2:
        sys.exit(press(sys.argv[2]))
    if mode == "listen":
        sys.exit(listen())
    print(__doc__, file=sys.stderr)
    sys.exit(2)
