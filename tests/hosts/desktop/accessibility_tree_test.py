"""What a screen reader finds in the desktop window, read over AT-SPI.

Runs torvane on the desktop host against the local ad network, with accessibility on (the
caller gives it a session bus: dbus-run-session), and checks the tree of the first tab (the
banner as a button named for its ad, the tab list with four tabs and the first one selected);
performs the banner's action, which reports a click (the event log) and opens the contact
alert, checks the alert and its buttons, and answers it with its Cancel button's action. Prints
the tree's size on the first tab and with the alert.

usage: accessibility_tree_test.py TORVANE VELMO_ADNET
Exit status 77 (skipped) without a display, unless VELMO_REQUIRE_DISPLAY is set.
"""

import importlib
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from gi.repository import Gio, GLib

# Imported once the accessibility bus is chosen (see use_own_accessibility_bus).
pyatspi = None

SKIPPED = 77


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        # The bus's news (an application that arrived) reach AT-SPI's caches through the loop.
        while GLib.MainContext.default().iteration(False):
            pass
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def window_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    for application in desktop:
        if application is not None and application.get_process_id() == pid:
            return next((window for window in application if window is not None), None)
    return None


def nodes(accessible):
    """The accessible and everything under it, depth first."""
    yield accessible
    for child in accessible:
        if child is not None:
            yield from nodes(child)


def find(root, role, name=None):
    return [node for node in nodes(root)
            if node.getRoleName() == role and (name is None or node.name == name)]


def banner(window):
    buttons = find(window, "push button")
    return next((b for b in buttons if b.name.startswith("Advertisement: ")), None)


def perform(accessible):
    action = accessible.queryAction()
    assert action.nActions == 1, f"{accessible.name}: {action.nActions} actions"
    assert action.doAction(0), f"{accessible.name}: the action failed"


def events_of(path, kind):
    if not os.path.exists(path):
        return []
    with open(path) as lines:
        return [event for event in map(json.loads, lines) if event["type"] == kind]


def check_first_tab(window):
    tab_lists = find(window, "page tab list")
    assert len(tab_lists) == 1, f"{len(tab_lists)} tab lists"
    assert tab_lists[0].queryAction().nActions == 0, "the tab list offers an action"
    tabs = [(tab.name, tab.getState().contains(pyatspi.STATE_SELECTED)) for tab in tab_lists[0]]
    assert tabs == [("Torvane", True), ("Site", False), ("Twitter", False), ("YouTube", False)], tabs
    ad = banner(window)
    assert ad.name == "Advertisement: Velmo demo: keep our address", ad.name
    print(f"AT-SPI tree, first tab: {len(list(nodes(window)))} nodes under the window")


def check_alert(window):
    dialog = find(window, "dialog")[0]
    assert dialog.name == "Add Velmo Demo Bakery to your Address Book?", dialog.name
    buttons = [button.name for button in find(dialog, "push button")]
    assert buttons == ["Cancel", "Add"], buttons
    print(f"AT-SPI tree, with the alert: {len(list(nodes(window)))} nodes under the window")
    return find(dialog, "push button", "Cancel")[0]


def run(torvane, work, base):
    events = os.path.join(work, "events.jsonl")
    environment = dict(os.environ, VELMO_AD_SERVER=base + "/ad_source.php",
                       VELMO_STATIC_BASE=base, TORVANE_DOCUMENTS=os.path.join(work, "documents"))
    environment.pop("GTK_A11Y", None)
    application = subprocess.Popen([torvane, "--desktop", "--run-for", "60", "--events", events],
                                   env=environment)
    try:
        window = wait_for(lambda: window_of(application.pid), "the window on the bus")
        wait_for(lambda: banner(window), "the banner")
        check_first_tab(window)

        perform(banner(window))
        clicks = wait_for(lambda: events_of(events, "click"), "the click")
        assert len(clicks) == 1, clicks
        wait_for(lambda: find(window, "dialog"), "the alert")
        perform(check_alert(window))
        wait_for(lambda: not find(window, "dialog"), "the alert to go")
        assert not events_of(events, "address-book-save"), "Cancel saved the contact"
    finally:
        application.terminate()
        application.wait(10)


def use_own_accessibility_bus():
    """Points this process and the application at the accessibility bus of this test's session.

    Without it both may take the address another session left on the X server's root window.
    """
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000)
    os.environ["AT_SPI_BUS_ADDRESS"] = reply.unpack()[0]
    global pyatspi
    pyatspi = importlib.import_module("pyatspi")


def main():
    torvane, adnet_program = sys.argv[1:3]
    if not os.environ.get("DISPLAY"):
        if os.environ.get("VELMO_REQUIRE_DISPLAY"):
            print("no display, and VELMO_REQUIRE_DISPLAY is set", file=sys.stderr)
            return 1
        return SKIPPED
    use_own_accessibility_bus()
    adnet = subprocess.Popen([adnet_program, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        base = adnet.stdout.readline().strip()
        urllib.request.urlopen(base + "/__next?ads=text_contact").read()
        with tempfile.TemporaryDirectory() as work:
            run(torvane, work, base)
    finally:
        adnet.terminate()
        adnet.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
