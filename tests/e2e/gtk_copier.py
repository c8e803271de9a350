"""A GTK 3 program that copies text through GTK's own clipboard code.

    python3 gtk_copier.py [--on-departure] TEXT...

Each TEXT is copied in turn: the first at start, each next one when SIGUSR1
comes or, with --on-departure, as soon as GTK hears that the clipboard's owner
went away (a program leaving while this one copies). A TEXT of the form
@CHAR*COUNT stands for COUNT times CHAR. Prints "copied <n>" after each copy.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def text_of(argument):
    if argument.startswith("@") and "*" in argument:
        char, count = argument[1:].split("*", 1)
        return char * int(count)
    return argument


def main():
    args = sys.argv[1:]
    on_departure = bool(args) and args[0] == "--on-departure"
    texts = args[1:] if on_departure else args
    Gtk.init(None)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    copied = 0

    def copy_next(*_):
        nonlocal copied
        if copied < len(texts):
            clipboard.set_text(text_of(texts[copied]), -1)
            copied += 1
            print("copied", copied, flush=True)
        return True

    def owner_changed(_clipboard, event):
        if event.reason in (Gdk.OwnerChange.DESTROY, Gdk.OwnerChange.CLOSE):
            copy_next()

    if on_departure:
        clipboard.connect("owner-change", owner_changed)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, copy_next)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda *_: Gtk.main_quit() or False)
    GLib.idle_add(lambda: copy_next() and False)
    Gtk.main()


if __name__ == "__main__":
    main()
