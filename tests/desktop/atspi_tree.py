"""Reads Ondrilo's accessibility tree off the AT-SPI bus and checks what a
screen reader would say of each part. Argument: the language flag the
window was started with ("0" Slovenian, "1" English)."""
import sys
import time

import dbus

ACCESSIBLE = 'org.a11y.atspi.Accessible'
PROPERTIES = 'org.freedesktop.DBus.Properties'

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


def window_parts():
    """The parts of Ondrilo's window, once the window has told the bus of
    its combo boxes (the bus learns of an application as it starts)."""
    registry = bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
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
        time.sleep(0.1)
    sys.exit('Ondrilo never appeared on the accessibility bus')


english = sys.argv[1] == '1'
parts = window_parts()
heard = [(n['role'], n['name']) for n in parts]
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
missing = [e for e in expected if e not in heard]
# The entry a box shows is what it says after its name.
drives = next(n for n in parts if n['role'] == 'combo box')
if missing or not drives['description'].startswith('/'):
    print('missing:', missing, file=sys.stderr)
    print('drive box described as:', repr(drives['description']), file=sys.stderr)
    print('heard:', heard, file=sys.stderr)
    sys.exit(1)
