"""Starts Ondrilo, reads its accessibility tree off the AT-SPI bus and
checks what a screen reader would say of each part.
Usage: atspi_tree.py LANGUAGE LOG ONDRILO, where LANGUAGE is the flag the
window is started with ("0" Slovenian, "1" English)."""
import subprocess
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ACCESSIBLE = 'org.a11y.atspi.Accessible'
PROPERTIES = 'org.freedesktop.DBus.Properties'

DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
bus = dbus.bus.BusConnection(str(address))

def node(name, path):
    obj = bus.get_object(name, path)
    return {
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


def window_parts(command, log, ready):
    """Starts the window and returns its parts once `ready` says they are
    all there (or the last parts seen, if that never comes). The listeners
    are registered before the window starts, so it tells the bus of
    everything it builds, shows and names: the tree is read again at each
    such event, never after a pause. A window still being built shows its
    boxes before their names and captions are set."""
    events = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry')
    for event in ('window:', 'object:children-changed', 'object:property-change', 'focus:'):
        events.RegisterEvent(event, dbus.Array([], signature='s'), '', dbus_interface='org.a11y.atspi.Registry')
    loop = GLib.MainLoop()
    timed_out = []
    for kind in ('Window', 'Object', 'Focus'):
        bus.add_signal_receiver(lambda *args: loop.quit(), dbus_interface='org.a11y.atspi.Event.' + kind)

    def give_up():
        timed_out.append(True)
        loop.quit()
        return False

    GLib.timeout_add_seconds(120, give_up)  # a window that never shows its parts
    app = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    last = None
    try:
        while True:
            parts = parts_if_shown()
            last = parts or last
            if (parts and ready(parts)) or timed_out:
                return last
            loop.run()
    finally:
        app.terminate()
        app.wait()


english = sys.argv[1] == '1'
expected = [
    ('combo box', 'Drives' if english else 'Pogoni'),
    ('combo box', 'File type' if english else 'Vrsta datotek'),
    ('list', 'Directories' if english else 'Imeniki'),
    ('list', 'Files' if english else 'Datoteke'),
    ('list', 'Page' if english else 'Stran'),
    ('push button', 'Add links to HTML' if english else 'Dodaj povezave'),
    ('check box', 'Use full path' if english else 'Uporabi polno pot'),
    ('status bar', 'Status bar' if english else 'Vrstica stanja'),
    ('label', 'Status' if english else 'Stanje'),
    ('label', 'Velkaro'),
    ('label', 'ondrilo@velkaro.example'),
]


def missing_from(parts):
    heard = [(n['role'], n['name']) for n in parts]
    return [e for e in expected if e not in heard]


def drives_of(parts):
    # The entry a box shows is what it says after its name.
    return next(n for n in parts if n['role'] == 'combo box')


def all_told(parts):
    return not missing_from(parts) and drives_of(parts)['description'].startswith('/')


with open(sys.argv[2], 'w') as log:
    parts = window_parts([sys.argv[3]], log, all_told)
if not parts:
    sys.exit('Ondrilo never showed its window on the accessibility bus')
heard = [(n['role'], n['name']) for n in parts]
missing = missing_from(parts)
drives = drives_of(parts)
if missing or not drives['description'].startswith('/'):
    print('missing:', missing, file=sys.stderr)
    print('drive box described as:', repr(drives['description']), file=sys.stderr)
    print('heard:', heard, file=sys.stderr)
    sys.exit(1)
