#pragma once

#include <xcb/xcb.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbin::x11 {

// The atoms the clipboard code names, interned once, and a cache of the names
// of atoms other programs offer.
class SelectionAtoms {
public:
    explicit SelectionAtoms(xcb_connection_t* c);

    xcb_atom_t clipboard, primary, manager, clipboardManager, saveTargets, targets, multiple, timestamp, incr,
        atom, atomPair, integer, utf8String;

    // Interns `name` (cached).
    xcb_atom_t intern(std::string_view name);
    // The names of `atoms`, asked for all at once; an atom the server does not
    // know gets an empty name.
    std::vector<std::string> names(const std::vector<xcb_atom_t>& atoms);

private:
    xcb_connection_t* c_;
    std::unordered_map<std::string, xcb_atom_t> byName_;
    std::unordered_map<xcb_atom_t, std::string> byAtom_;
};

}  // namespace quillbin::x11
