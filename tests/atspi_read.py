#!/usr/bin/python3
# atspi_read.py: what a screen reader reads of the panel, over the AT-SPI bus.
#
#   atspi_read.py PID tree|toggles|fields EXPECTED SECONDS
#   atspi_read.py PID announcements EXPECTED SECONDS READY
#
# Finds the application of process PID on the accessibility bus and reads,
# for "tree", every object of its windows (the lists' menus and items left
# out) as one line "role<TAB>name<TAB>relations", a relation as
# "type:target name|target name"; for "toggles", each toggle button as
# "name<TAB>states" (checked, pressed); for "fields", each field and list as
# "role<TAB>spoken<TAB>key": the name Orca speaks for it (the text of the
# object it is labelled by if it has one, else its own name) and the access
# key its action reports, which where-am-I names. For "announcements" it
# listens for the announcements of the panel's objects (the events a screen
# reader speaks without a change of focus), creates the file READY once it
# listens, and collects each text as one line until they are the lines of
# EXPECTED or SECONDS have passed. Otherwise it reads again until that equals the
# file EXPECTED or SECONDS have passed; status 0 if it did, 1 if not (with
# the last reading and how it differs).
import difflib
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def objects(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None or child.get_role() in (Atspi.Role.MENU, Atspi.Role.MENU_ITEM):
            continue
        yield child
        yield from objects(child)


# The roles a window of the panel holds, by their numbers, which stay: their
# names changed between AT-SPI versions (Debian 12's push button is
# Debian 13's button).
ROLES = {
    int(Atspi.Role.FRAME): "frame",
    int(Atspi.Role.FILLER): "filler",
    int(Atspi.Role.PANEL): "panel",
    int(Atspi.Role.TOGGLE_BUTTON): "toggle button",
    int(getattr(Atspi.Role, "PUSH_BUTTON", None) or Atspi.Role.BUTTON): "push button",
    int(Atspi.Role.LABEL): "label",
    int(Atspi.Role.TEXT): "text",
    int(Atspi.Role.COMBO_BOX): "combo box",
    int(Atspi.Role.SEPARATOR): "separator",
}


def role(node):
    number = int(node.get_role())
    return ROLES.get(number, "role %d" % number)


def relations(node):
    found = []
    for relation in node.get_relation_set():
        targets = [relation.get_target(k).get_name() for k in range(relation.get_n_targets())]
        found.append("%s:%s" % (relation.get_relation_type().value_nick, "|".join(targets)))
    return " ".join(sorted(found))


def tree(app):
    return ["%s\t%s\t%s" % (role(o), o.get_name(), relations(o)) for o in objects(app)]


def toggles(app):
    lines = []
    for o in objects(app):
        if o.get_role() == Atspi.Role.TOGGLE_BUTTON:
            states = o.get_state_set()
            held = [name for name, state in (("checked", Atspi.StateType.CHECKED),
                                             ("pressed", Atspi.StateType.PRESSED)) if states.contains(state)]
            lines.append("%s\t%s" % (o.get_name(), " ".join(held)))
    return lines


def spoken(node):
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY and relation.get_n_targets() > 0:
            return relation.get_target(0).get_name()
    return node.get_name()


def key(node):
    if "Action" not in node.get_interfaces() or Atspi.Action.get_n_actions(node) == 0:
        return ""
    return Atspi.Action.get_key_binding(node, 0) or ""


def fields(app):
    return ["%s\t%s\t%s" % (role(o), spoken(o), key(o)) for o in objects(app)
            if o.get_role() in (Atspi.Role.TEXT, Atspi.Role.COMBO_BOX)]


def announcements(pid, expected, seconds, ready):
    heard = []

    def on_event(event):
        try:
            if event.source is not None and event.source.get_process_id() == pid:
                heard.append(str(event.any_data))
        except gi.repository.GLib.Error:
            pass
        if heard == expected:
            Atspi.event_quit()

    def give_up():
        Atspi.event_quit()
        return False

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:announcement")
    GLib.timeout_add(int(seconds * 1000), give_up)
    open(ready, "w").close()
    Atspi.event_main()
    listener.deregister("object:announcement")
    if heard == expected:
        return 0
    print("announcements heard:")
    print("\n".join(heard))
    print("how they differ from what they should be:")
    print("\n".join(difflib.unified_diff(expected, heard, "expected", "heard", lineterm="")))
    return 1


def main():
    if len(sys.argv) == 6 and sys.argv[2] == "announcements":
        with open(sys.argv[3], encoding="utf-8") as f:
            expected = f.read().splitlines()
        return announcements(int(sys.argv[1]), expected, float(sys.argv[4]), sys.argv[5])
    if len(sys.argv) != 5 or sys.argv[2] not in ("tree", "toggles", "fields"):
        print("usage: atspi_read.py PID tree|toggles|fields EXPECTED SECONDS\n"
              "       atspi_read.py PID announcements EXPECTED SECONDS READY", file=sys.stderr)
        return 2
    pid, what, expected_file, seconds = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
    with open(expected_file, encoding="utf-8") as f:
        expected = f.read().splitlines()
    read = {"tree": tree, "toggles": toggles, "fields": fields}[what]
    end = time.monotonic() + seconds
    lines = None
    while True:
        try:
            app = application(pid)
            lines = read(app) if app is not None else None
        except gi.repository.GLib.Error as error:
            # An object that went away while it was read: read again.
            lines = ["(%s)" % error.message]
        if lines == expected:
            return 0
        if time.monotonic() >= end:
            break
        time.sleep(0.1)
    if lines is None:
        print("no application of process %d on the accessibility bus" % pid)
        return 1
    print("what the bus gives (%s):" % what)
    print("\n".join(lines))
    print("how it differs from what it should be:")
    print("\n".join(difflib.unified_diff(expected, lines, "expected", "read", lineterm="")))
    return 1


if __name__ == "__main__":
    sys.exit(main())
