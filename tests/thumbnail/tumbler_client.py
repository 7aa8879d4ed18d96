#!/usr/bin/env python3
# A file browser's side of the thumbnail daemon's protocol: queue requests on the session bus and wait for
# each to finish. The daemon sends its signals to the caller alone, so one connection asks and listens.
# usage: tumbler_client.py SECONDS FLAVOUR "URI MIME [URI MIME...]" [FLAVOUR "URI MIME..."...]
# Prints one line per signal: "Ready FLAVOUR URI" or "Error FLAVOUR URI CODE MESSAGE" (and "Stray" for a
# signal of no request of ours); exits 1 when a request did not finish in SECONDS.
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.thumbnails.Thumbnailer1"
PATH = "/org/freedesktop/thumbnails/Thumbnailer1"


def main():
    seconds = float(sys.argv[1])
    requests = list(zip(sys.argv[2::2], sys.argv[3::2]))
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    current = {"handle": None, "flavour": None, "finished": False}

    def on_signal(connection, sender, path, interface, signal, args):
        if args[0] != current["handle"]:
            print("Stray", signal, args[0], flush=True)
        elif signal == "Ready":
            for uri in args[1]:
                print("Ready", current["flavour"], uri, flush=True)
        elif signal == "Error":
            for uri in args[1]:
                print("Error", current["flavour"], uri, args[2], args[3].replace("\n", " "), flush=True)
        elif signal == "Finished":
            current["finished"] = True
            loop.quit()

    def give_up():
        loop.quit()
        return GLib.SOURCE_REMOVE

    bus.signal_subscribe(NAME, NAME, None, PATH, None, Gio.DBusSignalFlags.NONE, on_signal)
    # One request at a time, as a file browser asks for the files it shows: each waited for to its end.
    for flavour, items in requests:
        words = items.split()  # a URI has its spaces escaped
        uris, mimes = words[0::2], words[1::2]
        arguments = GLib.Variant("(asasssu)", (uris, mimes, flavour, "default", 0))
        reply = bus.call_sync(NAME, PATH, NAME, "Queue", arguments, GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, 5000, None)
        current.update(handle=reply.unpack()[0], flavour=flavour, finished=False)
        timer = GLib.timeout_add(int(seconds * 1000), give_up)
        loop.run()
        if not current["finished"]:
            print("the %s request did not finish in %g s" % (flavour, seconds), flush=True)
            return 1
        GLib.source_remove(timer)
    return 0


sys.exit(main())
