#!/usr/bin/python3
"""A screen-reader client for the window tests: reads the accessible tree of one running program
over AT-SPI and reports what a screen reader hears, one tab-separated line at a time.

  reader.py present PID      "present" when the program shows its frame now, else "absent"
  reader.py tree PID         the frame, its parts and the people, then "end"
  reader.py people PID       each person of the photo with its extents, shown or hidden
  reader.py parts PID        the role and name of each of the frame's parts, then "end"
  reader.py watch PID        focus and caption changes, and the new names of other parts, as
                             they come, after a line "ready"
  reader.py notices PID      each object that comes to show, with its extents ("none" when it
                             has no position to tell), after a line "ready"
  reader.py press PID NAME   presses the push button of that name
"""

import sys
import time

import pyatspi

GUARD_S = 30  # a guard against hanging, not a timing requirement


def find_application(pid):
    """The program's accessible application if it shows its frame now, else None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        except Exception:
            pass
    return None


def application(pid):
    """The program's accessible application, once it shows its frame."""
    end = time.monotonic() + GUARD_S
    while time.monotonic() < end:
        app = find_application(pid)
        if app is not None:
            return app
        time.sleep(0.05)
    raise SystemExit("reader: no accessible application with process id %d" % pid)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [str(e.x), str(e.y), str(e.width), str(e.height)]


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return ""
    return ",".join(action.getName(i) for i in range(action.nActions))


def states(acc):
    names = []
    state = acc.getState()
    for name, value in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED)):
        if state.contains(value):
            names.append(name)
    return ",".join(names)


def say(*fields):
    print("\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields), flush=True)


def tree(pid):
    frame = application(pid).getChildAtIndex(0)
    say("frame", frame.getRoleName(), frame.name, *extents(frame), frame.description)
    for i in range(frame.childCount):
        part = frame.getChildAtIndex(i)
        say("part", part.getRoleName(), part.name, *extents(part), actions(part), states(part),
            part.childCount)
        for j in range(part.childCount):
            person = part.getChildAtIndex(j)
            say("person", person.getRoleName(), person.name, *extents(person), states(person))
    say("end")


def parts(pid):
    frame = application(pid).getChildAtIndex(0)
    for i in range(frame.childCount):
        part = frame.getChildAtIndex(i)
        say("part", part.getRoleName(), part.name)
    say("end")


def people(pid):
    """Every person of the photo (the people list's items aside): name, extents and whether it
    is showing (and visible) or out of view."""
    frame = application(pid).getChildAtIndex(0)
    for i in range(frame.childCount):
        part = frame.getChildAtIndex(i)
        if part.getRoleName() == "list":
            continue
        for j in range(part.childCount):
            person = part.getChildAtIndex(j)
            state = person.getState()
            shown = state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)
            say("person", person.name, *extents(person), "shown" if shown else "hidden")
    say("end")


def watch(pid):
    frame = application(pid).getChildAtIndex(0)
    label = next(frame.getChildAtIndex(i) for i in range(frame.childCount)
                 if frame.getChildAtIndex(i).getRoleName() == "label")

    def heard(event):
        source = event.source
        if event.type.startswith("object:state-changed:focused"):
            if event.detail1 == 1:
                say("focus", source.getRoleName(), source.name, *extents(source))
                # The caption line as it is now, asked afresh rather than from the cache.
                label.clear_cache()
                say("caption", label.name)
        elif source.getRoleName() == "label":
            say("announced")
        else:
            source.clear_cache()
            say("renamed", source.getRoleName(), source.name)

    pyatspi.Registry.registerEventListener(
        heard, "object:state-changed:focused", "object:property-change:accessible-name")
    # A call to the program after registering: the program has heard of the listener by the time
    # it answers, so no event after "ready" is lost.
    label.clear_cache()
    label.name
    say("ready")
    from gi.repository import GLib
    GLib.timeout_add_seconds(GUARD_S * 4, pyatspi.Registry.stop)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN,
                      lambda *args: pyatspi.Registry.stop())
    pyatspi.Registry.start()


def notices(pid):
    frame = application(pid).getChildAtIndex(0)

    def heard(event):
        if event.detail1 != 1:
            return
        source = event.source
        try:
            place = extents(source)
        except NotImplementedError:
            place = ["none"]
        say("shown", source.getRoleName(), source.name, *place)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing")
    # As in watch: once the program has answered a call made after registering, it has heard of
    # the listener.
    frame.clear_cache()
    frame.name
    say("ready")
    from gi.repository import GLib
    GLib.timeout_add_seconds(GUARD_S * 4, pyatspi.Registry.stop)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN,
                      lambda *args: pyatspi.Registry.stop())
    pyatspi.Registry.start()


def press(pid, name):
    frame = application(pid).getChildAtIndex(0)
    for i in range(frame.childCount):
        part = frame.getChildAtIndex(i)
        if part.getRoleName() == "push button" and part.name == name:
            action = part.queryAction()
            say("pressing", action.getName(0))
            try:
                action.doAction(0)
            except Exception:
                pass  # the program may end before it answers
            say("pressed")
            return
    raise SystemExit("reader: no push button named " + name)


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    if command == "present":
        say("present" if find_application(pid) is not None else "absent")
    elif command == "tree":
        tree(pid)
    elif command == "parts":
        parts(pid)
    elif command == "people":
        people(pid)
    elif command == "watch":
        watch(pid)
    elif command == "notices":
        notices(pid)
    elif command == "press":
        press(pid, sys.argv[3])
    else:
        raise SystemExit("reader: unknown command " + command)


if __name__ == "__main__":
    main()
