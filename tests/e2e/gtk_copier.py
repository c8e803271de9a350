"""A GTK 3 program that copies through GTK's own clipboard code.

    python3 gtk_copier.py [--on-departure] [--window] [--html] [--mark NAME=VALUE]... TEXT...

Each TEXT is copied in turn: the first at start, each next one when SIGUSR1
comes or, with --on-departure, as soon as GTK hears that the clipboard's owner
went away (a program leaving while this one copies). A TEXT of the form
@CHAR*COUNT stands for COUNT times CHAR; one of the form @png:FILE copies the
picture in FILE (GTK offers it as PNG and its other picture types).

--window   copies from a window of its own once it has the keyboard focus, as
           a Wayland compositor wants of a program that sets the clipboard
--html     offers each text as text/html too (in <b>…</b>), as rich editors do
--mark     offers NAME with VALUE beside each text (a password manager's
           x-kde-passwordManagerHint=secret)

Prints "copied <n>" after each copy.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

TEXT_TARGETS = ["text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"]


def text_of(argument):
    if argument.startswith("@") and "*" in argument:
        char, count = argument[1:].split("*", 1)
        return char * int(count)
    return argument


class Copier:
    def __init__(self, texts, html, marks, window):
        self.texts = texts
        self.html = html
        self.marks = marks
        self.copied = 0
        self.clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        # The selection API serves names GtkClipboard's text call does not.
        self.owner = window or Gtk.Invisible()
        self.owner.connect("selection-get", self.serve)
        self.serving = ""

    def copy_next(self, *_):
        if self.copied >= len(self.texts):
            return True
        argument = self.texts[self.copied]
        if argument.startswith("@png:"):
            self.clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(argument[5:]))
        elif self.html or self.marks:
            self.serving = text_of(argument)
            Gtk.selection_clear_targets(self.owner, Gdk.SELECTION_CLIPBOARD)
            names = TEXT_TARGETS + (["text/html"] if self.html else []) + [name for name, _ in self.marks]
            # In one call: GTK 3 under Wayland offers only the names of the last.
            Gtk.selection_add_targets(self.owner, Gdk.SELECTION_CLIPBOARD,
                                      [Gtk.TargetEntry.new(name, 0, info) for info, name in enumerate(names)])
            Gtk.selection_owner_set(self.owner, Gdk.SELECTION_CLIPBOARD, Gdk.CURRENT_TIME)
        else:
            self.clipboard.set_text(text_of(argument), -1)
        self.copied += 1
        print("copied", self.copied, flush=True)
        return True

    def serve(self, _widget, data, _info, _time):
        name = data.get_target().name()
        if name in TEXT_TARGETS:
            data.set_text(self.serving, -1)
        elif name == "text/html":
            data.set(data.get_target(), 8, ("<b>" + GLib.markup_escape_text(self.serving, -1) + "</b>").encode())
        else:
            for mark, value in self.marks:
                if mark == name:
                    data.set(data.get_target(), 8, value.encode())


def main():
    args = sys.argv[1:]
    on_departure = window = html = False
    marks = []
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--on-departure":
            on_departure = True
        elif option == "--window":
            window = True
        elif option == "--html":
            html = True
        elif option == "--mark":
            marks.append(tuple(args.pop(0).split("=", 1)))
    Gtk.init(None)
    shown = None
    if window:
        shown = Gtk.Window(title="GTK 3 copier")
        shown.set_default_size(300, 200)
    copier = Copier(args, html, marks, shown)

    def owner_changed(_clipboard, event):
        if event.reason in (Gdk.OwnerChange.DESTROY, Gdk.OwnerChange.CLOSE):
            copier.copy_next()

    if on_departure:
        copier.clipboard.connect("owner-change", owner_changed)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, copier.copy_next)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda *_: Gtk.main_quit() or False)
    if shown:
        # The first copy once the window has the keyboard focus.
        def first_copy(*_):
            if copier.copied == 0:
                GLib.idle_add(lambda: copier.copy_next() and False)
            return False

        shown.connect("focus-in-event", first_copy)
        shown.show_all()
    else:
        GLib.idle_add(lambda: copier.copy_next() and False)
    Gtk.main()


if __name__ == "__main__":
    main()
