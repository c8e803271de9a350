#!/usr/bin/env python3
"""Prints what a screen reader reads of one application over AT-SPI.

    atspi_tree.py <application name>

One line per accessible object showing on screen, depth first:
"<role>|<name>|<description>", followed by "|selected" for a selected one.
Exits 1 when no such application is registered.
"""
import sys

import pyatspi


def walk(node, out, depth=0):
    if depth > 40:
        return
    try:
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        line = f"{node.getRoleName()}|{node.name}|{node.description}"
        if states.contains(pyatspi.STATE_SELECTED):
            line += "|selected"
        out.append(line)
        count = node.childCount
    except Exception:  # an object gone while it was read
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, out, depth + 1)


def main():
    wanted = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != wanted:
            continue
        lines = []
        for i in range(app.childCount):
            walk(app.getChildAtIndex(i), lines)
        print("\n".join(lines), flush=True)
        return 0
    return 1


sys.exit(main())
