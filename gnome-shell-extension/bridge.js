// The bridge between GNOME Shell and the Quillbin program: it does from inside
// the shell what a Wayland client may not (watch, read and set the clipboard,
// type the paste chord, bind a global key, place a window), for the program
// that owns Quillbin's bus name and nobody else.
//
// This file is the one source of both forms of the extension: the build puts
// the GNOME 42–44 imports (or the GNOME 45+ ES module imports) before it, the
// interface XML into INTERFACE_XML, and the form's entry point after it. It
// names Gio, GLib, Meta, Clutter, Shell and Main, and nothing form-specific.

const APP_BUS_NAME = 'io.github.quillbin.Quillbin';
const OBJECT_PATH = '/io/github/quillbin/Quillbin/Shell';
const INTERFACE_NAME = 'io.github.quillbin.Quillbin.Shell1';
const INTERFACE_VERSION = 1;

// A hostile owner must not make the signals huge.
const MAX_MIME_TYPES = 1024;
const MAX_MIME_TYPE_BYTES = 1024;
// What an offer may hold (Quillbin's own largest form is far below).
const MAX_OFFER_BYTES = 512 * 1024 * 1024;
const MODIFIERS_WAIT_MS = 1000;
const PLACE_WAIT_MS = 2000;
const SETTLE_MS = 1000;

const SELECTIONS = [
    ['clipboard', Meta.SelectionType.SELECTION_CLIPBOARD],
    ['primary', Meta.SelectionType.SELECTION_PRIMARY],
];

function selectionType(name) {
    const found = SELECTIONS.find(([n]) => n === name);
    return found ? found[1] : null;
}

function selectionName(type) {
    const found = SELECTIONS.find(([, t]) => t === type);
    return found ? found[0] : null;
}

function closeFd(fd) {
    try {
        if (fd >= 0)
            new Gio.UnixInputStream({fd, close_fd: true}).close(null);
    } catch (e) {
        // Already closed.
    }
}

class QuillbinBridge {
    enable() {
        this._owner = null;      // unique name of the program, when it runs
        this._ownerPid = 0;
        this._serial = 0;
        this._current = new Map();  // selection type → {serial, source, mimeTypes, origin}
        this._ownSources = new Set();
        this._actions = new Map();  // action → accelerator
        this._keyboard = null;
        this._pending = new Set();  // timeouts and signal ids to undo on disable
        this._offering = 0;         // offers of the program's still being read
        this._offersLanded = new Set();  // told when the last of them has landed

        this._selection = global.display.get_selection();
        for (const [, type] of SELECTIONS)
            this._remember(type, null, true);
        this._ownerChangedId = this._selection.connect('owner-changed',
            (selection, type, source) => this._ownerChanged(type, source));
        this._acceleratorId = global.display.connect('accelerator-activated',
            (display, action) => this._acceleratorActivated(action));

        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, APP_BUS_NAME,
            Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => this._ownerAppeared(owner),
            () => this._ownerGone());
    }

    disable() {
        Gio.bus_unwatch_name(this._watch);
        this._dbus.unexport();
        this._dbus = null;
        this._releaseHotkeys();
        this._selection.disconnect(this._ownerChangedId);
        global.display.disconnect(this._acceleratorId);
        for (const undo of this._pending)
            undo();
        this._pending.clear();
        this._offersLanded.clear();
        this._keyboard = null;
        this._ownSources.clear();
        this._current.clear();
    }

    get Version() {
        return INTERFACE_VERSION;
    }

    // --- who may call --------------------------------------------------------

    _ownerAppeared(owner) {
        if (this._owner !== owner)
            this._releaseHotkeys();
        this._owner = owner;
        this._ownerPid = 0;
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                try {
                    const [pid] = connection.call_finish(result).deepUnpack();
                    if (this._owner === owner)
                        this._ownerPid = pid;
                } catch (e) {
                    // The program left again.
                }
            });
    }

    _ownerGone() {
        this._owner = null;
        this._ownerPid = 0;
        this._releaseHotkeys();
    }

    // Runs `answer` when the caller is the program; otherwise refuses. The
    // watcher's cached owner is checked first, the bus itself when they differ
    // (the watcher may not have heard of a new owner yet).
    _fromOwner(invocation, answer) {
        const sender = invocation.get_sender();
        if (sender && sender === this._owner) {
            answer();
            return;
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetNameOwner', new GLib.Variant('(s)', [APP_BUS_NAME]), new GLib.VariantType('(s)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let owner = null;
                try {
                    [owner] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    owner = null;
                }
                if (owner && owner === sender) {
                    if (this._owner !== owner)
                        this._ownerAppeared(owner);
                    answer();
                } else {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        `Only the owner of ${APP_BUS_NAME} may call this`);
                }
            });
    }

    // Takes the descriptor out of the message: left in it, a duplicate would
    // stay open until the message is collected, and a reader would wait for
    // the end of a pipe that this process still holds open.
    _fd(invocation, index) {
        const list = invocation.get_message().get_unix_fd_list();
        if (!list)
            return -1;
        let fds = [];
        try {
            fds = list.steal_fds();
        } catch (e) {
            return -1;
        }
        let fd = -1;
        fds.forEach((each, i) => {
            if (i === index)
                fd = each;
            else
                closeFd(each);
        });
        return fd;
    }

    _emit(name, signature, values) {
        if (!this._owner)
            return;
        try {
            Gio.DBus.session.emit_signal(this._owner, OBJECT_PATH, INTERFACE_NAME, name,
                new GLib.Variant(signature, values));
        } catch (e) {
            // The program left in between.
        }
    }

    // --- the selections ------------------------------------------------------

    // `source` is null when the selection was emptied, and when the bridge
    // starts (the shell does not tell who owns a selection then). Nothing
    // when the event is stale: the shell's clipboard manager sets a new owner
    // from inside the emptying's own signal, so the emptying reaches this
    // handler after the new owner's change.
    _remember(type, source, starting = false) {
        let mimeTypes = [];
        try {
            mimeTypes = this._selection.get_mimetypes(type)
                .filter(t => typeof t === 'string' && t.length <= MAX_MIME_TYPE_BYTES)
                .slice(0, MAX_MIME_TYPES);
        } catch (e) {
            mimeTypes = [];
        }
        if (!source && !starting && mimeTypes.length > 0)
            return null;
        let origin = 'none';
        if (source && this._ownSources.has(source))
            origin = 'own';
        else if (source && source instanceof Meta.SelectionSourceMemory)
            origin = 'shell';  // only the shell and this extension make memory sources
        else if (mimeTypes.length > 0)
            origin = 'app';
        const previous = this._current.get(type);
        if (previous && previous.source && previous.source !== source)
            this._ownSources.delete(previous.source);
        const state = {serial: ++this._serial, source, mimeTypes, origin};
        this._current.set(type, state);
        return state;
    }

    _ownerChanged(type, source) {
        const name = selectionName(type);
        if (!name)
            return;
        const state = this._remember(type, source);
        if (!state)
            return;
        this._emit('SelectionChanged', '(stass)', [name, state.serial, state.mimeTypes, state.origin]);
    }

    GetSelectionAsync([which], invocation) {
        this._fromOwner(invocation, () => {
            const state = this._current.get(selectionType(which));
            if (!state) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', `No selection ${which}`);
                return;
            }
            invocation.return_value(new GLib.Variant('(tass)', [state.serial, state.mimeTypes, state.origin]));
        });
    }

    ReadAsync([which, serial, mimeType, fdIndex], invocation) {
        this._fromOwner(invocation, () => {
            const fd = this._fd(invocation, fdIndex);
            const type = selectionType(which);
            const state = type === null ? null : this._current.get(type);
            if (fd < 0 || !state || state.serial !== serial || !state.mimeTypes.includes(mimeType)) {
                closeFd(fd);
                invocation.return_value(new GLib.Variant('(b)', [false]));
                return;
            }
            const stream = new Gio.UnixOutputStream({fd, close_fd: true});
            this._selection.transfer_async(type, mimeType, -1, stream, null, (selection, result) => {
                try {
                    selection.transfer_finish(result);
                } catch (e) {
                    // The owner left or the reader stopped: the pipe's end tells the reader.
                }
                try {
                    stream.close(null);
                } catch (e) {
                    // Already closed.
                }
            });
            invocation.return_value(new GLib.Variant('(b)', [true]));
        });
    }

    OfferAsync([which, mimeType, fdIndex], invocation) {
        this._fromOwner(invocation, () => this._offer(which, null, mimeType, fdIndex, invocation));
    }

    ReplaceAsync([which, serial, mimeType, fdIndex], invocation) {
        this._fromOwner(invocation, () => this._offer(which, serial, mimeType, fdIndex, invocation));
    }

    // Sets what `fdIndex` holds as the selection's content; with `serial`,
    // only while that copy is still the content once all has been read.
    _offer(which, serial, mimeType, fdIndex, invocation) {
        const fd = this._fd(invocation, fdIndex);
        const type = selectionType(which);
        if (fd < 0 || type === null || !mimeType) {
            closeFd(fd);
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'Nothing to offer');
            return;
        }
        const input = new Gio.UnixInputStream({fd, close_fd: true});
        const output = Gio.MemoryOutputStream.new_resizable();
        this._offering++;
        output.splice_async(input,
            Gio.OutputStreamSpliceFlags.CLOSE_SOURCE | Gio.OutputStreamSpliceFlags.CLOSE_TARGET,
            GLib.PRIORITY_DEFAULT, null, (stream, result) => {
                try {
                    this._landOffer(type, serial, mimeType, stream, result, invocation);
                } finally {
                    this._offering--;
                    if (this._offering === 0) {
                        for (const check of [...this._offersLanded])
                            check();
                    }
                }
            });
    }

    // Sets the offer read into `stream` as the selection's content.
    _landOffer(type, serial, mimeType, stream, result, invocation) {
        let bytes = null;
        try {
            stream.splice_finish(result);
            bytes = stream.steal_as_bytes();
        } catch (e) {
            bytes = null;
        }
        if (!bytes || bytes.get_size() > MAX_OFFER_BYTES) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', 'The offer could not be read');
            return;
        }
        if (serial !== null && this._current.get(type)?.serial !== serial) {
            invocation.return_value(new GLib.Variant('(t)', [0]));
            return;
        }
        const source = Meta.SelectionSourceMemory.new(mimeType, bytes);
        this._ownSources.add(source);
        this._selection.set_owner(type, source);
        // owner-changed has run inside set_owner.
        const state = this._current.get(type);
        invocation.return_value(new GLib.Variant('(t)', [state ? state.serial : 0]));
    }

    ClearAsync([which, serial], invocation) {
        this._fromOwner(invocation, () => {
            const type = selectionType(which);
            const state = type === null ? null : this._current.get(type);
            if (!state || state.serial !== serial || !state.source) {
                invocation.return_value(new GLib.Variant('(b)', [false]));
                return;
            }
            this._selection.unset_owner(type, state.source);
            invocation.return_value(new GLib.Variant('(b)', [true]));
        });
    }

    // --- keys ----------------------------------------------------------------

    TypePasteChordAsync(params, invocation) {
        this._fromOwner(invocation, () => this._whenFree(() => {
            this._typePasteChord();
            invocation.return_value(new GLib.Variant('(b)', [true]));
        }));
    }

    // Runs `then` once the chord reaches the window the user works in: the
    // program's offers have landed on the clipboard, the user's modifiers are
    // up, and the focus has moved to a window not the program's own (the panel
    // has let go of it). The shell signals the focus and the offers; held keys
    // are looked at every few milliseconds. After MODIFIERS_WAIT_MS, `then`
    // runs whatever the state.
    _whenFree(then) {
        const held = Clutter.ModifierType.CONTROL_MASK | Clutter.ModifierType.MOD1_MASK |
            Clutter.ModifierType.SUPER_MASK | Clutter.ModifierType.MOD4_MASK |
            Clutter.ModifierType.HYPER_MASK | Clutter.ModifierType.META_MASK;
        const deadline = GLib.get_monotonic_time() + MODIFIERS_WAIT_MS * 1000;
        const free = () => {
            const [, , mods] = global.get_pointer();
            const focus = global.display.focus_window;
            const ownFocus = this._ownerPid !== 0 && focus?.get_pid() === this._ownerPid;
            return this._offering === 0 && (mods & held) === 0 && !!focus && !ownFocus;
        };
        if (free()) {
            then();
            return;
        }
        let focusId = 0;
        let poll = null;
        const stop = () => {
            if (focusId)
                global.display.disconnect(focusId);
            focusId = 0;
            poll?.cancel();
            this._offersLanded.delete(check);
            this._pending.delete(stop);
        };
        const check = () => {
            if (!free() && GLib.get_monotonic_time() < deadline)
                return false;
            stop();
            then();
            return true;
        };
        focusId = global.display.connect('notify::focus-window', check);
        this._offersLanded.add(check);
        this._pending.add(stop);
        poll = this._later(10, check);
    }

    _typePasteChord() {
        if (!this._keyboard) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        }
        const keys = [Clutter.KEY_Shift_L, Clutter.KEY_Insert];
        for (const key of keys)
            this._keyboard.notify_keyval(GLib.get_monotonic_time(), key, Clutter.KeyState.PRESSED);
        for (const key of keys.reverse())
            this._keyboard.notify_keyval(GLib.get_monotonic_time(), key, Clutter.KeyState.RELEASED);
    }

    BindHotkeyAsync([accelerator], invocation) {
        this._fromOwner(invocation, () => {
            let action = Meta.KeyBindingAction.NONE;
            try {
                action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            } catch (e) {
                action = Meta.KeyBindingAction.NONE;
            }
            if (action !== Meta.KeyBindingAction.NONE) {
                Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                    Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW | Shell.ActionMode.POPUP);
                this._actions.set(action, accelerator);
            }
            invocation.return_value(new GLib.Variant('(u)', [action]));
        });
    }

    UnbindHotkeyAsync([action], invocation) {
        this._fromOwner(invocation, () => {
            this._releaseHotkey(action);
            invocation.return_value(null);
        });
    }

    _releaseHotkey(action) {
        if (!this._actions.has(action))
            return;
        this._actions.delete(action);
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
    }

    _releaseHotkeys() {
        for (const action of [...this._actions.keys()])
            this._releaseHotkey(action);
    }

    _acceleratorActivated(action) {
        if (this._actions.has(action))
            this._emit('HotkeyPressed', '(u)', [action]);
    }

    // --- the panel window ----------------------------------------------------

    PlaceWindowAsync([title], invocation) {
        this._fromOwner(invocation, () => {
            const found = global.display.list_all_windows().find(w => this._isOwnersWindow(w, title));
            if (found && found.get_compositor_private()?.visible) {
                invocation.return_value(new GLib.Variant('(b)', [this._place(found)]));
                return;
            }
            // Not shown yet: wait for it.
            let createdId = 0;
            let watched = null;
            let shownId = 0;
            let timeout = null;
            const stopWatching = () => {
                if (createdId)
                    global.display.disconnect(createdId);
                if (watched && shownId)
                    watched.disconnect(shownId);
                createdId = shownId = 0;
                this._pending.delete(stopWatching);
            };
            const finish = placed => {
                stopWatching();
                timeout.cancel();
                invocation.return_value(new GLib.Variant('(b)', [placed]));
            };
            const watch = window => {
                if (watched)
                    return;
                watched = window;
                shownId = window.connect('shown', () => finish(this._place(window)));
            };
            createdId = global.display.connect('window-created', (display, window) => {
                if (this._isOwnersWindow(window, title))
                    watch(window);
            });
            this._pending.add(stopWatching);
            if (found)
                watch(found);
            timeout = this._later(PLACE_WAIT_MS, () => {
                finish(false);
                return true;
            });
        });
    }

    _isOwnersWindow(window, title) {
        return this._ownerPid !== 0 && window.get_pid() === this._ownerPid && window.get_title() === title;
    }

    // Centres the window on the pointer; a window that settles its size just
    // after it is shown is centred again on the same point.
    _place(window) {
        const [x, y] = global.get_pointer();
        this._centre(window, x, y);
        Main.activateWindow(window);
        const sizeId = window.connect('size-changed', () => this._centre(window, x, y));
        const forget = () => {
            try {
                window.disconnect(sizeId);
            } catch (e) {
                // The window has gone.
            }
            this._pending.delete(stop);
        };
        const settling = this._later(SETTLE_MS, () => {
            forget();
            return true;
        });
        const stop = () => {
            settling.cancel();
            forget();
        };
        this._pending.add(stop);
        return true;
    }

    _centre(window, x, y) {
        const monitor = global.display.get_monitor_index_for_rect(
            new Meta.Rectangle({x, y, width: 1, height: 1}));
        const area = Main.layoutManager.getWorkAreaForMonitor(monitor >= 0 ? monitor : 0);
        const frame = window.get_frame_rect();
        const clamp = (value, low, high) => Math.max(low, Math.min(value, high));
        const left = clamp(Math.round(x - frame.width / 2), area.x, area.x + area.width - frame.width);
        const top = clamp(Math.round(y - frame.height / 2), area.y, area.y + area.height - frame.height);
        if (frame.x !== left || frame.y !== top)
            window.move_frame(true, left, top);
    }

    // Calls `step` every `ms` until it returns true or the bridge is disabled;
    // the returned handle cancels it.
    _later(ms, step) {
        let id = 0;
        const undo = () => {
            if (id)
                GLib.source_remove(id);
            id = 0;
            this._pending.delete(undo);
        };
        id = GLib.timeout_add(GLib.PRIORITY_DEFAULT, ms, () => {
            if (!step())
                return GLib.SOURCE_CONTINUE;
            id = 0;
            this._pending.delete(undo);
            return GLib.SOURCE_REMOVE;
        });
        this._pending.add(undo);
        return {cancel: undo};
    }
}
