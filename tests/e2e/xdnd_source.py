"""The source side of an X drag and drop (XDND, version 5), as a file manager
or another program's window is when the user drags something onto ours.

drop() offers the given data under its types, moves over the point, drops
there if the target accepts (and leaves otherwise, as a real source does), and
answers the target's selection requests until it says it has finished.
"""
import time

from Xlib import X, Xatom, display as xdisplay, protocol

XDND_VERSION = 5


class Outcome:
    def __init__(self):
        self.accepted = False  # the target's last status, before the drop
        self.dropped = False
        self.finished = False  # the target said it had finished
        self.succeeded = False  # ... and took the drop
        self.requested = []  # the types the target asked for


def _toplevel_under(disp, x, y):
    """The XdndAware window at (x, y) on the screen, and its protocol version."""
    root = disp.screen().root
    aware = disp.intern_atom("XdndAware")
    window = root
    while True:
        # The child of `window` that holds the point, if any.
        child = window.translate_coords(root, x, y).child
        if not child:
            return None, 0
        window = child
        prop = window.get_full_property(aware, X.AnyPropertyType)
        if prop is not None:
            return window, prop.value[0]


def drop(display_name, x, y, items, timeout=20.0):
    """Drags `items` ({type: bytes}, in order of preference) from a window of
    our own onto the screen point (x, y) and drops them there."""
    disp = xdisplay.Display(display_name)
    try:
        return _drop(disp, x, y, items, timeout)
    finally:
        disp.close()


def _drop(disp, x, y, items, timeout):
    atom = disp.intern_atom
    root = disp.screen().root
    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                event_mask=X.PropertyChangeMask)
    selection = atom("XdndSelection")
    types = [atom(name) for name in items]
    by_atom = {atom(name): (name, data) for name, data in items.items()}
    source.change_property(atom("XdndTypeList"), Xatom.ATOM, 32, types)
    source.set_selection_owner(selection, X.CurrentTime)
    disp.sync()
    if disp.get_selection_owner(selection) != source:
        raise RuntimeError("could not own the drag's selection")

    target, version = _toplevel_under(disp, x, y)
    if target is None:
        raise RuntimeError(f"no window takes drops at ({x}, {y})")
    version = min(version, XDND_VERSION)
    outcome = Outcome()

    def send(name, *data):
        event = protocol.event.ClientMessage(window=target, client_type=atom(name),
                                             data=(32, (list(data) + [0] * 5)[:5]))
        target.send_event(event, X.NoEventMask)
        disp.flush()

    copy = atom("XdndActionCopy")
    send("XdndEnter", source.id, (version << 24) | (1 if len(types) > 3 else 0), *(types[:3] + [0] * 3)[:3])

    def position(dx):
        send("XdndPosition", source.id, 0, ((x + dx) << 16) | y, X.CurrentTime, copy)

    def answer(request):
        """Gives the target the data it asked for, as the selection's owner."""
        name, data = by_atom.get(request.target, (None, None))
        prop = request.property or request.target
        if name is not None:
            outcome.requested.append(name)
            request.requestor.change_property(prop, request.target, 8, data)
        elif request.target == atom("TARGETS"):
            request.requestor.change_property(prop, Xatom.ATOM, 32, [atom("TARGETS")] + types)
        else:
            prop = X.NONE
        reply = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                               selection=request.selection, target=request.target,
                                               property=prop)
        request.requestor.send_event(reply, X.NoEventMask)
        disp.flush()

    deadline = time.monotonic() + timeout

    def next_message():
        """The next XDND message for our window, answering selection requests
        meanwhile; None once the time is up."""
        while time.monotonic() < deadline:
            while disp.pending_events():
                event = disp.next_event()
                if event.type == X.SelectionRequest:
                    answer(event)
                elif event.type == X.ClientMessage and event.window == source:
                    return disp.get_atom_name(event.client_type), event.data[1]
            time.sleep(0.01)
        return None

    # A real drag moves: the target settles on an answer over a few
    # positions, each sent once the previous one is answered.
    statuses = 0
    position(0)
    while statuses < 4:
        message = next_message()
        if message is None:
            raise AssertionError("the window never answered the drag's position")
        name, data = message
        if name != "XdndStatus":
            continue
        statuses += 1
        outcome.accepted = bool(data[1] & 1)
        if statuses < 4:
            position(statuses % 2)
    if not outcome.accepted:
        send("XdndLeave", source.id)
        disp.sync()
        return outcome
    send("XdndDrop", source.id, 0, X.CurrentTime)
    outcome.dropped = True
    while True:
        message = next_message()
        if message is None:
            raise AssertionError("the window never said it had finished with the drop")
        name, data = message
        if name == "XdndFinished":
            outcome.finished = True
            outcome.succeeded = version < 5 or bool(data[1] & 1)
            return outcome
