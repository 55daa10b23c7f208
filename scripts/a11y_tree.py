#!/usr/bin/python3
"""What a screen reader finds in the running program, over the AT-SPI bus.

  a11y_tree.py tree [APP]          lists the accessible tree of every window
  a11y_tree.py events SECONDS [APP] prints the focus, selection, showing and
                                    window events a reader receives meanwhile

Controls a user acts on that have no name are marked "UNNAMED" and counted;
tables are listed as a reader reads them (headers, then rows of cell names)
instead of child by child. The program must run with the accessibility bus
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 or the desktop's setting). Needs
python3-pyatspi.
"""

import sys
import time

import pyatspi
from gi.repository import GLib

NEEDS_NAME = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "entry", "spin button", "slider", "menu item", "check menu item", "page tab",
    "table", "column header", "list", "dialog", "frame", "window", "alert",
}
SHOWN_STATES = (
    pyatspi.STATE_FOCUSED, pyatspi.STATE_SELECTED, pyatspi.STATE_CHECKED,
    pyatspi.STATE_FOCUSABLE,
)


def find_app(name, timeout=20.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and name.lower() in (app.name or "").lower():
                return app
        time.sleep(0.5)
    return None


def states_of(obj):
    state = obj.getState()
    names = [pyatspi.stateToString(s) for s in SHOWN_STATES if state.contains(s)]
    if not state.contains(pyatspi.STATE_SHOWING):
        names.append("hidden")
    return names


def labelled_by(obj):
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def line_for(obj):
    role = obj.getRoleName()
    text = f'{role} "{obj.name}"'
    if obj.description:
        text += f" [{obj.description}]"
    labels = labelled_by(obj)
    if labels:
        text += f" labelled-by {labels}"
    states = states_of(obj)
    if states:
        text += " {" + ",".join(states) + "}"
    return text


def dump(obj, depth, counts, max_rows):
    if obj is None:
        return
    role = obj.getRoleName()
    unnamed = role in NEEDS_NAME and not (obj.name or "").strip()
    if unnamed and role == "text" and labelled_by(obj):
        unnamed = False
    counts["objects"] += 1
    if unnamed:
        counts["unnamed"] += 1
    print("  " * depth + ("UNNAMED " if unnamed else "") + line_for(obj))
    try:
        table = obj.queryTable()
    except NotImplementedError:
        table = None
    if table is not None:
        rows, columns = table.nRows, table.nColumns
        headers = []
        for c in range(columns):
            header = table.getColumnHeader(c)
            headers.append(header.name if header is not None else "")
        print("  " * (depth + 1) + f"table {rows} rows x {columns} columns; headers {headers}")
        for r in range(min(rows, max_rows)):
            cells = [table.getAccessibleAt(r, c) for c in range(columns)]
            marks = ""
            if cells and cells[0] is not None:
                state = cells[0].getState()
                if state.contains(pyatspi.STATE_SELECTED):
                    marks += " selected"
                if state.contains(pyatspi.STATE_FOCUSED):
                    marks += " focused"
            names = [cell.name if cell is not None else None for cell in cells]
            print("  " * (depth + 1) + f"row {r}: {names}{marks}")
        return
    for child in obj:
        dump(child, depth + 1, counts, max_rows)


def tree(app_name):
    app = find_app(app_name)
    if app is None:
        print(f"no application named {app_name!r} on the accessibility bus")
        return 2
    counts = {"objects": 0, "unnamed": 0}
    dump(app, 0, counts, max_rows=20)
    print(f"objects: {counts['objects']}, unnamed controls: {counts['unnamed']}")
    return 0 if counts["unnamed"] == 0 else 1


def events(seconds, app_name):
    app = find_app(app_name)
    if app is None:
        print(f"no application named {app_name!r} on the accessibility bus")
        return 2
    start = time.time()

    def on_event(event):
        source = event.source
        try:
            if source.getApplication() != app:
                return
            what = line_for(source)
        except Exception:  # the object may be gone already
            what = "(gone)"
        print(f"{time.time() - start:6.2f}s {event.type} detail={event.detail1}: {what}",
              flush=True)

    kinds = ["focus:", "object:state-changed:focused", "object:state-changed:selected",
             "object:state-changed:showing", "window:activate", "window:create"]
    pyatspi.Registry.registerEventListener(on_event, *kinds)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "tree":
        return tree(argv[2] if len(argv) > 2 else "Orbalume")
    if len(argv) >= 3 and argv[1] == "events":
        return events(float(argv[2]), argv[3] if len(argv) > 3 else "Orbalume")
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
