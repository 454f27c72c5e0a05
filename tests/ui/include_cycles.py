#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the window layer's units include each other in layers, without a cycle.

A unit is a .cpp and its .hpp (ui/form.cpp and ui/form.hpp are the unit "form"); unit A uses B
where either file of A has `#include "ui/B.hpp"`. Prints every cycle (each once, from its first
unit in name order) and exits 1 when there is one. With --graph it prints each unit's uses
first, lowest layer first, so the layers can be read off.

    include_cycles.py [--graph] [DIR]      DIR: the layer's sources (default: src/ui)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"ui/([^"/]+)\.hpp"', re.M)


def uses(directory):
    graph = {}
    for path in sorted(directory.iterdir()):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        unit = graph.setdefault(path.stem, set())
        unit.update(INCLUDE.findall(path.read_text(encoding="utf-8")))
    for unit, used in graph.items():
        used.discard(unit)
        missing = used - graph.keys()
        if missing:
            sys.exit(f"{unit} includes ui/{sorted(missing)[0]}.hpp, which is not in {directory}")
    return graph


def cycles(graph):
    """Every elementary cycle, each as the list of its units starting at its least one."""
    found = []
    for start in sorted(graph):
        # Only units after start: a cycle through an earlier one was found from there.
        stack = [(start, [start])]
        while stack:
            unit, path = stack.pop()
            for nxt in sorted(graph[unit], reverse=True):
                if nxt == start:
                    found.append(path)
                elif nxt > start and nxt not in path:
                    stack.append((nxt, path + [nxt]))
    return sorted(found, key=lambda c: (len(c), c))


def layers(graph):
    """Each unit's layer: 0 uses nothing, otherwise one above the highest it uses."""
    level = {}

    def of(unit, seen=()):
        if unit not in level:
            if unit in seen:
                return 0  # a cycle: reported separately
            level[unit] = 1 + max((of(u, seen + (unit,)) for u in graph[unit]), default=-1)
        return level[unit]

    for unit in graph:
        of(unit)
    return level


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    directory = pathlib.Path(args[0] if args else "src/ui")
    graph = uses(directory)
    if show_graph:
        level = layers(graph)
        for unit in sorted(graph, key=lambda u: (level[u], u)):
            print(f"{level[unit]}  {unit:16} -> {' '.join(sorted(graph[unit])) or '-'}")
    found = cycles(graph)
    for c in found:
        print("cycle: " + " -> ".join(c + [c[0]]))
    if found:
        print(f"{len(found)} include cycle(s) among the units of {directory}")
        return 1
    print(f"no include cycle among the {len(graph)} units of {directory}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
