"""Starts Ondrilo, reads its accessibility tree off the AT-SPI bus and
checks what a screen reader would say of each part; presses "Add links to
HTML" and hears the status line say that the links are added; then, in the
window whose sweeps are held at each events point, sweeps a tree and hears
the progress change while the sweep runs.
Usage: atspi_tree.py LANGUAGE LOG ONDRILO HELD TREE, where LANGUAGE is the
flag the window is started with ("0" Slovenian, "1" English), HELD the
window program whose sweeps are held, and TREE a folder for it to sweep."""
import re
import subprocess
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ACCESSIBLE = 'org.a11y.atspi.Accessible'
ACTION = 'org.a11y.atspi.Action'
PROPERTIES = 'org.freedesktop.DBus.Properties'

DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
bus = dbus.bus.BusConnection(str(address))


def node(name, path):
    obj = bus.get_object(name, path)
    return {
        'ref': (name, path),
        'role': str(obj.GetRoleName(dbus_interface=ACCESSIBLE)),
        'name': str(obj.Get(ACCESSIBLE, 'Name', dbus_interface=PROPERTIES)),
        'description': str(obj.Get(ACCESSIBLE, 'Description', dbus_interface=PROPERTIES)),
        'children': [(str(n), str(p)) for n, p in obj.GetChildren(dbus_interface=ACCESSIBLE)],
    }


def walk(name, path, found):
    n = node(name, path)
    found.append(n)
    if n['role'] != 'list':  # a list's rows are the panes' contents, not parts
        for child in n['children']:
            walk(*child, found)


def parts_if_shown():
    """The parts of Ondrilo's window, or nothing while the bus does not yet
    know of its window and both its combo boxes."""
    registry = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    for app in registry.GetChildren(dbus_interface=ACCESSIBLE):
        try:
            if node(*app)['name'] != 'Ondrilo':
                continue
            found = []
            walk(*app, found)
            if sum(1 for n in found if n['role'] == 'combo box') == 2:
                return found
        except dbus.exceptions.DBusException:
            pass  # the window is still being built
    return None


# The listeners are registered before any window starts, so a window tells
# the bus of everything it builds, shows, names and renames.
events = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry')
for event in ('window:', 'object:children-changed', 'object:property-change', 'focus:'):
    events.RegisterEvent(event, dbus.Array([], signature='s'), '', dbus_interface='org.a11y.atspi.Registry')
loop = GLib.MainLoop()
for kind in ('Window', 'Object', 'Focus'):
    bus.add_signal_receiver(lambda *args: loop.quit(), dbus_interface='org.a11y.atspi.Event.' + kind)


def until(check, what):
    """What `check` returns once it is something, asked again at each event
    the window sends, never after a pause; the check fails with `what` if
    that never comes."""
    timed_out = []

    def give_up():
        timed_out.append(True)
        loop.quit()
        return False

    timer = GLib.timeout_add_seconds(120, give_up)
    try:
        while True:
            try:
                result = check()
            except dbus.exceptions.DBusException:
                result = None  # a part went away as it was read
            if result:
                return result
            if timed_out:
                sys.exit('never heard: ' + what)
            loop.run()
    finally:
        if not timed_out:
            GLib.source_remove(timer)


def act(part):
    """Does what the part's first action does, as a screen reader's user
    would: presses a button, toggles a check box."""
    bus.get_object(*part['ref']).DoAction(0, dbus_interface=ACTION)


english = sys.argv[1] == '1'
expected = [
    ('combo box', 'Drives' if english else 'Pogoni'),
    ('combo box', 'File type' if english else 'Vrsta datotek'),
    ('list', 'Directories' if english else 'Imeniki'),
    ('list', 'Files' if english else 'Datoteke'),
    ('list', 'Page' if english else 'Stran'),
    ('push button', 'Add links to HTML' if english else 'Dodaj povezave'),
    ('check box', 'Use full path' if english else 'Uporabi polno pot'),
    ('check box', 'Include subdirectories' if english else 'Vključi podimenike'),
    ('status bar', 'Status bar' if english else 'Vrstica stanja'),
    ('label', 'Velkaro'),
    ('label', 'ondrilo@velkaro.example'),
]
links_added = 'Links added.' if english else 'Povezave dodane.'
progress = re.compile(r'(Finding directories: \d+|\d+ of \d+ directories, \d+ files, \d+ s)$' if english else
                      r'(Iščem imenike: \d+|\d+ od \d+ imenikov, datotek: \d+, \d+ s)$')


def missing_from(parts):
    heard = [(n['role'], n['name']) for n in parts]
    return [e for e in expected if e not in heard]


def drives_of(parts):
    # The entry a box shows is what it says after its name.
    return next(n for n in parts if n['role'] == 'combo box')


def all_told():
    parts = parts_if_shown()
    if parts and not missing_from(parts) and drives_of(parts)['description'].startswith('/'):
        return parts
    return None


def part(parts, role, name):
    return next(n for n in parts if (n['role'], n['name']) == (role, name))


def started(command, log):
    """Starts a window; its parts once every one is named."""
    app = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    shown = []

    def told():
        parts = parts_if_shown()
        if parts:
            shown[:] = [parts]
        return all_told()

    try:
        return app, until(told, 'every part by its name')
    except SystemExit:
        parts = shown[0] if shown else []
        print('missing:', missing_from(parts), file=sys.stderr)
        if parts:
            print('drive box described as:', repr(drives_of(parts)['description']), file=sys.stderr)
        print('heard:', [(n['role'], n['name']) for n in parts], file=sys.stderr)
        app.terminate()
        raise


def names_of_children(parent):
    return [node(*child)['name'] for child in node(*parent['ref'])['children']]


with open(sys.argv[2], 'w') as log:
    # The window itself: every part named; the status line says what it says.
    app, parts = started([sys.argv[3]], log)
    try:
        act(part(parts, 'push button', expected[5][1]))
        until(lambda: any(n['name'] == links_added for n in parts_if_shown() or []), repr(links_added))
    finally:
        app.terminate()
        app.wait()

    # A sweep held at each events point: the progress is heard as it changes.
    app, parts = started([sys.argv[4], sys.argv[5]], log)
    try:
        act(part(parts, 'check box', expected[7][1]))
        act(part(parts, 'push button', expected[5][1]))
        bar = part(parts, 'status bar', expected[8][1])
        readings = []

        def two_readings():
            for name in names_of_children(bar):
                if progress.match(name) and name not in readings:
                    readings.append(name)
            return len(readings) >= 2

        until(two_readings, 'two different readings of the progress')
    finally:
        app.terminate()
        app.wait()
