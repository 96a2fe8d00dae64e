# SPDX-License-Identifier: GPL-3.0-or-later
"""A second X client that watches a program's window the way a user's eye would: keys sent
through XTest, repaints seen as DAMAGE events on the window, "the program answers again" seen
as its reply to a _NET_WM_PING, and the clipboard read back as another program pastes it."""

import os
import select
import time

from Xlib import X, XK, Xatom, display
from Xlib.ext import damage, xfixes, xtest
from Xlib.protocol import event as xevent

# The most a property read asks for, in 4-byte units: the server multiplies it by 4 in 32 bits.
MAX_WORDS = 2**28


class Timeout(Exception):
    pass


class Watcher:
    def __init__(self, display_name):
        self.x = display.Display(display_name)
        for extension in ("DAMAGE", "XTEST", "XFIXES"):
            if not self.x.has_extension(extension):
                raise RuntimeError(f"the X server lacks {extension}")
        self.x.damage_query_version()
        self.x.xfixes_query_version()
        self.root = self.x.screen().root
        # Replies to pings are sent to the root window, with one of these masks (toolkits differ).
        self.root.change_attributes(
            event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        # A window of our own, to receive the clipboard's text.
        self.own = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                           event_mask=X.PropertyChangeMask)
        self.atoms = {name: self.x.intern_atom(name) for name in (
            "CLIPBOARD", "UTF8_STRING", "INCR", "WM_PROTOCOLS", "_NET_WM_PING", "YRN_BENCH")}
        self.x.xfixes_select_selection_input(self.own, self.atoms["CLIPBOARD"],
                                             xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.window = None
        self.damage = None
        self.queue = []   # (arrival time, event) read but not yet taken
        self.last_paint = None
        self._ping = 0

    def close(self):
        self.x.close()

    def attach(self, window):
        """Watches `window` (a top-level window of the program) for repaints."""
        self.window = self.x.create_resource_object("window", window.id)
        self.damage = self.window.damage_create(damage.DamageReportRawRectangles)
        self.x.sync()
        self.queue.clear()

    # Reading events, each stamped with the moment it reached us.

    def _read(self, timeout):
        if not self.x.pending_events():
            ready, _, _ = select.select([self.x.fileno()], [], [], max(timeout, 0))
            if not ready:
                return
        count = self.x.pending_events()
        now = time.perf_counter()
        for _ in range(count):
            self.queue.append((now, self.x.next_event()))

    def next(self, deadline):
        """The next event as (time, event), or None at the deadline."""
        while not self.queue:
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            self._read(left)
        got = self.queue.pop(0)
        if self.is_repaint(got[1]):
            self.last_paint = got[0]
        return got

    def is_repaint(self, event):
        return event.type == self.x.extension_event.DamageNotify and event.damage == self.damage

    def settle(self, quiet=0.9, after_paint=0.1, fresh=0.25, timeout=30):
        """Waits for a calm moment to send the next key: `after_paint` (a brisk typist's pause)
        after a repaint that came at most `fresh` seconds ago or comes now: the answer to the
        last key or a caret blink, and either way the caret's next blink is 0.4 s away or more.
        Or else after `quiet` seconds without any (longer than a blinking caret stays on)."""
        start = time.perf_counter()
        while True:
            now = time.perf_counter()
            last = self.last_paint
            if last is not None and last < start - fresh:
                last = None
            if last is not None and now - last >= after_paint:
                return
            if last is None and now - start >= quiet:
                return
            if now - start > timeout:
                raise Timeout("the window never became calm")
            wait = (last + after_paint) if last is not None else (start + quiet)
            self.next(min(wait, start + timeout))

    def calm(self, span=1.5, gap=0.3, timeout=180):
        """Waits until the window repaints at most at a caret's blinking pace: `span` seconds in
        which no two repaints come closer than `gap`. (One repaint can arrive as several
        rectangles at once.) A program still laying out a large text repaints faster."""
        start = time.perf_counter()
        since = start
        paint = None
        while True:
            now = time.perf_counter()
            if now - since >= span:
                return
            if now - start > timeout:
                raise Timeout("the window kept repainting")
            got = self.next(min(since + span, start + timeout))
            if got and self.is_repaint(got[1]):
                if paint is None or got[0] - paint > 0.02:
                    if paint is not None and got[0] - paint < gap:
                        since = got[0]
                    paint = got[0]

    # Input.

    def keycode(self, name):
        keysym = XK.string_to_keysym(name) if isinstance(name, str) else name
        code = self.x.keysym_to_keycode(keysym)
        if not code:
            raise RuntimeError(f"no key for {name}")
        return code

    def press(self, key, modifiers=()):
        """Presses and releases a key; returns the moment it was sent. Modifiers are held
        down first, and the program has seen them before the key goes (as when a user holds
        Ctrl a moment before pressing End)."""
        mods = [self.keycode(m) for m in modifiers]
        code = self.keycode(key)
        for m in mods:
            xtest.fake_input(self.x, X.KeyPress, m)
        if mods:
            self.x.flush()
            self.ping()
            self.ping()
        sent = time.perf_counter()
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        for m in reversed(mods):
            xtest.fake_input(self.x, X.KeyRelease, m)
        self.x.flush()
        return sent

    def click(self, x, y, button=1):
        """Clicks at (x, y) inside the watched window."""
        origin = self.root.translate_coords(self.window, 0, 0)
        xtest.fake_input(self.x, X.MotionNotify, x=x + origin.x, y=y + origin.y)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.flush()

    # Answers.

    def until_repaint(self, sent, timeout=60):
        """Seconds from `sent` to the first repaint of the window after it."""
        deadline = sent + timeout
        while True:
            got = self.next(deadline)
            if got is None:
                raise Timeout("no repaint")
            if self.is_repaint(got[1]) and got[0] >= sent:
                return got[0] - sent

    def ping(self, timeout=60):
        """Sends _NET_WM_PING and waits for the program's reply: it has handled every event
        before the ping. Returns the moment of the reply."""
        self._ping += 1
        message = xevent.ClientMessage(
            window=self.window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["_NET_WM_PING"], self._ping, self.window.id, 0, 0]))
        self.window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()
        deadline = time.perf_counter() + timeout
        kept = []
        try:
            while True:
                got = self.next(deadline)
                if got is None:
                    raise Timeout("no reply to the ping")
                when, ev = got
                if (ev.type == X.ClientMessage and ev.client_type == self.atoms["WM_PROTOCOLS"]
                        and ev.data[1][1] == self._ping):
                    return when
                kept.append(got)
        finally:
            self.queue[:0] = kept

    def until_file(self, path, before, sent, timeout=120):
        """Seconds from `sent` until `path` is no longer as `before` (its `identity`) and then
        the program answers again (each editor here writes its file before it handles the next
        event)."""
        deadline = sent + timeout
        while identity(path) == before:
            if time.perf_counter() > deadline:
                raise Timeout(f"{path} was never written")
            self._read(0.001)
        return self.ping(timeout) - sent

    def received(self, timeout=120):
        """Seconds this client takes to receive the clipboard's text from its owner as it is
        now; returns (seconds, bytes)."""
        began = time.perf_counter()
        data = self._receive(began + timeout)
        return time.perf_counter() - began, len(data)

    def until_clipboard(self, sent, timeout=120):
        """Seconds from `sent` until another client holds the clipboard's whole text, asked for
        as soon as the program takes the clipboard. Returns (taken, delivered, bytes)."""
        deadline = sent + timeout
        taken = None
        while taken is None:
            got = self.next(deadline)
            if got is None:
                raise Timeout("the clipboard was never taken")
            code, sub = self.x.extension_event.SetSelectionOwnerNotify
            if got[1].type == code and got[1].sub_code == sub and got[0] >= sent:
                taken = got[0]
        data = self._receive(deadline)
        return taken - sent, time.perf_counter() - sent, len(data)

    def _receive(self, deadline):
        prop = self.atoms["YRN_BENCH"]
        self.own.convert_selection(self.atoms["CLIPBOARD"], self.atoms["UTF8_STRING"], prop,
                                   X.CurrentTime)
        self.x.flush()
        while True:
            got = self.next(deadline)
            if got is None:
                raise Timeout("the clipboard's owner never answered")
            if got[1].type == X.SelectionNotify:
                break
        if got[1].property == X.NONE:
            raise RuntimeError("the clipboard's owner refused the text")
        return self._take(prop, deadline)

    def _take(self, prop, deadline):
        """The property's bytes; the incremental transfer (INCR) when the owner chose it."""
        reply = self.own.get_property(prop, X.AnyPropertyType, 0, MAX_WORDS, delete=True)
        self.x.flush()
        if reply.property_type != self.atoms["INCR"]:
            return bytes(reply.value)
        chunks = []
        while True:
            got = self.next(deadline)
            if got is None:
                raise Timeout("the incremental transfer stopped")
            ev = got[1]
            if ev.type == X.PropertyNotify and ev.atom == prop and ev.state == X.PropertyNewValue:
                part = self.own.get_property(prop, X.AnyPropertyType, 0, MAX_WORDS, delete=True)
                self.x.flush()
                if not part.value:
                    return b"".join(chunks)
                chunks.append(bytes(part.value))


def identity(path):
    """What changes when a file is replaced or rewritten."""
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


class Owner:
    """A bare X client that owns the clipboard and hands out `data` as UTF-8 text (as
    UTF8_STRING and as text/plain;charset=utf-8, the way GTK programs offer it), incrementally
    (INCR) when it is large, to whoever asks: the other program of a paste, and the floor of
    every transfer of the same bytes. Serves from a thread until closed."""

    CHUNK = 200000  # bytes a property change carries, below the X request size limit

    def __init__(self, display_name, data):
        import threading
        self.x = display.Display(display_name)
        self.data = data
        self.window = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        names = ("CLIPBOARD", "UTF8_STRING", "TARGETS", "INCR", "text/plain;charset=utf-8")
        self.atoms = {name: self.x.intern_atom(name) for name in names}
        self.texts = (self.atoms["UTF8_STRING"], self.atoms["text/plain;charset=utf-8"])
        self.sending = {}  # (requestor id, property) -> [window, type, next offset]
        # When the text was last handed over whole: its last bytes written for the requestor.
        self.finished = None
        self.window.set_selection_owner(self.atoms["CLIPBOARD"], X.CurrentTime)
        self.x.sync()
        if self.x.get_selection_owner(self.atoms["CLIPBOARD"]) != self.window:
            raise RuntimeError("could not take the clipboard")
        self._stop = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def close(self):
        self._stop = True
        self._thread.join(5)
        self.x.close()

    def _serve(self):
        while not self._stop:
            if not self.x.pending_events():
                select.select([self.x.fileno()], [], [], 0.05)
                if not self.x.pending_events():
                    continue
            ev = self.x.next_event()
            if ev.type == X.SelectionRequest:
                self._request(ev)
            elif ev.type == X.PropertyNotify and ev.state == X.PropertyDelete:
                self._next_chunk(ev.window.id, ev.atom)

    def _request(self, ev):
        prop = ev.property or ev.target
        window = ev.requestor
        if ev.target == self.atoms["TARGETS"]:
            window.change_property(prop, Xatom.ATOM, 32, [self.atoms["TARGETS"], *self.texts])
        elif ev.target in self.texts and len(self.data) <= self.CHUNK:
            window.change_property(prop, ev.target, 8, self.data)
            self.finished = time.perf_counter()
        elif ev.target in self.texts:
            window.change_attributes(event_mask=X.PropertyChangeMask)
            self.sending[(window.id, prop)] = [window, ev.target, 0]
            window.change_property(prop, self.atoms["INCR"], 32, [len(self.data)])
        else:
            prop = X.NONE
        notify = xevent.SelectionNotify(time=ev.time, requestor=window, selection=ev.selection,
                                        target=ev.target, property=prop)
        window.send_event(notify)
        self.x.flush()

    def _next_chunk(self, window_id, prop):
        sending = self.sending.get((window_id, prop))
        if not sending:
            return
        window, target, at = sending
        part = self.data[at:at + self.CHUNK]
        window.change_property(prop, target, 8, part)
        sending[2] = at + len(part)
        self.x.flush()
        if not part:
            del self.sending[(window_id, prop)]
            self.finished = time.perf_counter()
