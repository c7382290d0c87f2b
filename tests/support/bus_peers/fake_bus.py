"""A fake message bus on a Unix socket, one way of misbehaving per run: the peers on the bus
that the tests put the program against. Messages are made and read with GLib's own D-Bus code
(Gio.DBusMessage); the misbehaviour is in what is sent and when.

    python3 -m bus_peers.fake_bus SOCKET BEHAVIOUR [ADDRESS]

It listens on SOCKET, prints "ready" on standard output once it does, and serves each
connection in a thread; for each connection it prints "connected", and "gone" once the client
has closed it; "stalled", "full" and "address given" say when a misbehaviour below begins.
BEHAVIOUR is one of:

    silent          accepts and reads, never answers (not even the authentication)
    endless-auth    answers the authentication with a line that never ends
    garbage         authenticates, then sends a byte no message starts with, and more bytes
    huge-header     authenticates, then a message header claiming a body of almost 4 GiB, and
                    bytes of it for as long as they are read
    flood           a bus that says accessibility is off, then sends 16 MiB of small signals
                    at once ("flooded" once they are all sent)
    launcher        a bus on which assistive technology is on: answers Hello, AddMatch, and the
                    accessibility launcher's GetAll and GetAddress, the latter with ADDRESS
                    (or with ADDRESS's first byte repeated to the size given as "repeat:BYTE:SIZE")
    hello-then-stall
                    an accessibility bus that answers the first Hello and the calls on that
                    connection, and takes every connection made after it without a word (not
                    even the authentication): the program's greeting is answered, the bridge's
                    own connection stalls
    stall-after-hello
                    an accessibility bus that authenticates and answers Hello on every
                    connection, and nothing else: the bridge's first calls stall
    full-queue      a socket that takes one connection (the program's look at who listens) and
                    then none: its listen queue is full and nothing is ever accepted, so a
                    connect() that waits waits for good
    full-queue-after-hello
                    an accessibility bus that answers the first Hello and the calls on that
                    connection, and whose listen queue is full from just before that answer on
                    (nothing more is accepted): the bridge's connect() waits for good
"""
import select
import os
import socket
import sys
import threading
import time

from gi.repository import Gio, GLib

GUID = "0123456789abcdef0123456789abcdef"


def say(word):
    sys.stdout.write(word + "\n")
    sys.stdout.flush()


def blob(message, serial):
    message.set_serial(serial)
    return message.to_blob(Gio.DBusCapabilityFlags.NONE)


def authenticate(connection):
    """Reads the client's authentication up to BEGIN, agreeing to EXTERNAL; False when it left."""
    data = b""
    while b"BEGIN\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return False
        data += chunk
        while b"\r\n" in data and not data.startswith(b"BEGIN"):
            line, data = data.split(b"\r\n", 1)
            line = line.lstrip(b"\0")
            if line.startswith(b"AUTH"):
                connection.sendall(b"OK " + GUID.encode() + b"\r\n")
            elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                connection.sendall(b"ERROR\r\n")
    return data.split(b"BEGIN\r\n", 1)[1]


def messages(connection, rest):
    """The messages the client sends, as Gio.DBusMessage, until it leaves."""
    data = rest
    while True:
        while len(data) >= 16:
            needed = Gio.DBusMessage.bytes_needed(data[:16])
            if len(data) < needed:
                break
            message, data = Gio.DBusMessage.new_from_blob(data[:needed], Gio.DBusCapabilityFlags.NONE), data[needed:]
            yield message
        chunk = connection.recv(65536)
        if not chunk:
            return
        data += chunk


def reply(call, body, serial):
    answer = Gio.DBusMessage.new_method_reply(call)
    if body is not None:
        answer.set_body(body)
    return blob(answer, serial)


def stream(connection, chunk):
    """Sends `chunk` again and again until the client stops reading."""
    try:
        while True:
            connection.sendall(chunk)
    except OSError:
        pass


GREETED = threading.Event()  # a Hello has been answered, on any connection
FILL = threading.Event()  # the listen queue is to be filled
FILLED = threading.Event()


def fill_queue(path):
    """Connects to `path` without waiting until its listener's queue is full; the sockets, kept
    open (a closed one would still hold its place until accepted, but this says it plainly)."""
    held = []
    while True:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.setblocking(False)
        try:
            client.connect(path)
        except BlockingIOError:
            client.close()
            return held
        held.append(client)


def serve(connection, behaviour, address):
    serial = 1000
    if behaviour == "silent" or (behaviour == "hello-then-stall" and GREETED.is_set()):
        if behaviour != "silent":
            say("stalled")
        while connection.recv(65536):
            pass
        return
    if behaviour == "endless-auth":
        connection.recv(4096)
        return stream(connection, b"OK " + b"7" * 65536)
    rest = authenticate(connection)
    if rest is False:
        return
    if behaviour == "garbage":
        return stream(connection, b"X" + b"\0" * 65535)
    if behaviour == "huge-header":
        # Little-endian, a signal, protocol 1; a body of 0xFFFFFFF0 bytes, serial 1, no fields.
        connection.sendall(bytes([ord("l"), 4, 0, 1]) + (0xFFFFFFF0).to_bytes(4, "little") +
                           (1).to_bytes(4, "little") + (0).to_bytes(4, "little"))
        return stream(connection, b"\0" * 65536)
    for call in messages(connection, rest):
        if call.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            continue
        member, interface = call.get_member(), call.get_interface()
        serial += 1
        if behaviour == "stall-after-hello" and member != "Hello":
            say("stalled")
            continue
        if member == "Hello":
            if behaviour == "full-queue-after-hello" and not FILLED.is_set():
                FILL.set()
                FILLED.wait()
            connection.sendall(reply(call, GLib.Variant("(s)", (":1.42",)), serial))
            GREETED.set()
            if behaviour == "flood":
                one = Gio.DBusMessage.new_signal("/a", "a.b", "c")
                one.set_destination(":1.42")
                signals = b"".join(blob(Gio.DBusMessage.copy(one), serial + 1 + i) for i in range(1000))
                sent = 0
                while sent < 16 * 1024 * 1024:
                    connection.sendall(signals)
                    sent += len(signals)
                say("flooded")
        elif member == "GetAll" and interface == "org.freedesktop.DBus.Properties":
            on = behaviour == "launcher"
            properties = {"IsEnabled": GLib.Variant("b", on), "ScreenReaderEnabled": GLib.Variant("b", False)}
            connection.sendall(reply(call, GLib.Variant("(a{sv})", (properties,)), serial))
        elif member == "GetAddress" and behaviour == "launcher":
            given = address
            if given.startswith("repeat:"):
                _, byte, size = given.split(":")
                given = byte * int(size)
            connection.sendall(reply(call, GLib.Variant("(s)", (given,)), serial))
            say("address given")
        elif not call.get_flags() & Gio.DBusMessageFlags.NO_REPLY_EXPECTED:
            connection.sendall(reply(call, None, serial))


def main():
    path, behaviour = sys.argv[1], sys.argv[2]
    address = sys.argv[3] if len(sys.argv) > 3 else ""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    if behaviour == "full-queue":
        listener.listen(1)
        held = fill_queue(path)
        listener.accept()[0].close()  # room for one
        say("ready")
        while held:
            time.sleep(3600)
    listener.listen(16)
    say("ready")
    while not FILL.is_set():
        if not select.select([listener], [], [], 0.05)[0]:
            continue
        connection, _ = listener.accept()
        say("connected")

        def run(connection=connection):
            try:
                serve(connection, behaviour, address)
            except OSError:
                pass
            finally:
                connection.close()
                say("gone")
        threading.Thread(target=run, daemon=True).start()
    held = fill_queue(path)
    FILLED.set()
    say("full")
    while held:
        time.sleep(3600)


if __name__ == "__main__":
    main()
