/*
 * Translates between atom names and atom numbers, keeping both directions in two maps that are
 * filled together. The constructor interns the fixed set in one batch and copies it into the
 * public fields; intern() and names() add to the maps as new atoms turn up. Lookups that fail are
 * not stored, so the next call asks the server again.
 */
#include "platform/x11/selection_atoms.h"

#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

SelectionAtoms::SelectionAtoms(xcb_connection_t* c) : c_(c) {
    // The order is tied to the indices below: atoms[0] must be CLIPBOARD and atoms[12]
    // UTF8_STRING. A name put in the middle shifts each field after it.
    const std::vector<std::string_view> wanted{"CLIPBOARD", "PRIMARY", "MANAGER", "CLIPBOARD_MANAGER",
                                               "SAVE_TARGETS", "TARGETS", "MULTIPLE", "TIMESTAMP", "INCR",
                                               "ATOM", "ATOM_PAIR", "INTEGER", "UTF8_STRING"};
    const auto atoms = xcb::internAtoms(c, wanted);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        byName_.emplace(wanted[i], atoms[i]);
        byAtom_.emplace(atoms[i], wanted[i]);
    }
    clipboard = atoms[0];
    primary = atoms[1];
    manager = atoms[2];
    clipboardManager = atoms[3];
    saveTargets = atoms[4];
    targets = atoms[5];
    multiple = atoms[6];
    timestamp = atoms[7];
    incr = atoms[8];
    atom = atoms[9];
    atomPair = atoms[10];
    integer = atoms[11];
    utf8String = atoms[12];
}

xcb_atom_t SelectionAtoms::intern(std::string_view name) {
    if (auto it = byName_.find(std::string(name)); it != byName_.end()) return it->second;
    const xcb_atom_t interned = xcb::internAtom(c_, name);
    if (interned != XCB_ATOM_NONE) {
        byName_.emplace(name, interned);
        byAtom_.emplace(interned, name);
    }
    return interned;
}

// Works in two passes: the first sends a request for each atom not yet cached, the second collects
// the answers, so the wait is about one round trip instead of one per atom. The result has one
// name per input atom, in the same order, duplicates included.
std::vector<std::string> SelectionAtoms::names(const std::vector<xcb_atom_t>& atoms) {
    std::vector<xcb_get_atom_name_cookie_t> cookies(atoms.size());
    std::vector<bool> asked(atoms.size(), false);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i] != XCB_ATOM_NONE && !byAtom_.contains(atoms[i])) {
            cookies[i] = xcb_get_atom_name(c_, atoms[i]);
            asked[i] = true;
        }
    }
    std::vector<std::string> result;
    result.reserve(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // Checked again because an earlier turn of this loop may have cached the name: for an
        // unknown atom listed twice, the first turn stores it and the second lands here.
        if (auto it = byAtom_.find(atoms[i]); it != byAtom_.end()) {
            // An atom listed twice was asked for twice; the second answer is not needed.
            if (asked[i]) xcb_discard_reply(c_, cookies[i].sequence);
            result.push_back(it->second);
            continue;
        }
        if (atoms[i] == XCB_ATOM_NONE) {
            result.emplace_back();
            continue;
        }
        xcb::Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c_, cookies[i], nullptr));
        std::string name = reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                               std::size_t(xcb_get_atom_name_name_length(reply.get())))
                                 : std::string();
        if (!name.empty()) {
            byAtom_.emplace(atoms[i], name);
            byName_.emplace(name, atoms[i]);
        }
        result.push_back(std::move(name));
    }
    return result;
}

}  // namespace quillbin::x11
