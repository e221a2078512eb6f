#!/usr/bin/env python3
"""Lists the C++ units (a header with its source: foo.h and foo.cpp are one) that include each
other, directly or around a circle, and exits with 1 when there are any. With --files single
files are looked at instead, with --folders whole folders.

    scripts/include_cycles.py [--files | --folders] [--quiet-ambiguous]

Looks at the files git tracks (*.h, *.cpp) and their #include "..." lines. An include names a
file beside the includer, or else the tracked file whose path ends with the name; where several
do (two programs' mainfrm.h), the one nearest the includer in the tree is taken, tests/ and
bench/ counting as the tree they mirror.
"""

import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def tracked_sources(root):
    out = subprocess.run(["git", "ls-files", "*.h", "*.cpp"], cwd=root, check=True,
                         capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


MIRRORS = ("tests", "bench")


def common_depth(a, b):
    pa, pb = os.path.dirname(a).split("/"), os.path.dirname(b).split("/")
    depth = 0
    for x, y in zip(pa, pb):
        if x != y:
            break
        depth += 1
    return depth


def nearness(includer, candidate):
    near = common_depth(includer, candidate)
    first, _, rest = includer.partition("/")
    if first in MIRRORS and rest:
        near = max(near, common_depth(rest, candidate))
    return near


def resolve(includer, name, files, by_suffix, ambiguous):
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return [beside]
    candidates = by_suffix.get(os.path.basename(name), [])
    candidates = [c for c in candidates if c == name or c.endswith("/" + name)]
    if len(candidates) <= 1:
        return candidates
    best = max(nearness(includer, c) for c in candidates)
    nearest = [c for c in candidates if nearness(includer, c) == best]
    if len(nearest) > 1:
        ambiguous.append((includer, name, nearest))
    return nearest


def build_graph(root):
    files = set(tracked_sources(root))
    by_suffix = defaultdict(list)
    for f in files:
        by_suffix[os.path.basename(f)].append(f)
    graph = defaultdict(set)
    ambiguous = []
    for f in sorted(files):
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            for name in INCLUDE.findall(text.read()):
                for target in resolve(f, name, files, by_suffix, ambiguous):
                    if target != f:
                        graph[f].add(target)
    return files, graph, ambiguous


def strongly_connected(nodes, graph):
    """Tarjan's algorithm, iterative; returns the components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def grouped(graph, group):
    """The graph between groups of files, without the edges inside a group."""
    groups = defaultdict(set)
    for f, targets in graph.items():
        for t in targets:
            a, b = group(f), group(t)
            if a != b:
                groups[a].add(b)
    return groups


def folder_of(path):
    return os.path.dirname(path) or "."


def unit_of(path):
    return os.path.splitext(path)[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    level = parser.add_mutually_exclusive_group()
    level.add_argument("--files", action="store_true", help="look at single files")
    level.add_argument("--folders", action="store_true", help="look at whole folders")
    parser.add_argument("--quiet-ambiguous", action="store_true",
                        help="do not list includes that name more than one file")
    args = parser.parse_args()
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                          capture_output=True, text=True).stdout.strip()

    files, graph, ambiguous = build_graph(root)
    kind = "files"
    if not args.files:
        kind = "folders" if args.folders else "units"
        graph = grouped(graph, folder_of if args.folders else unit_of)
    nodes = set(graph) | {t for ts in graph.values() for t in ts}
    components = strongly_connected(nodes, graph)

    if ambiguous and not args.quiet_ambiguous:
        for includer, name, nearest in ambiguous:
            print(f"note: {includer}: \"{name}\" may be any of {', '.join(nearest)}")
    for component in components:
        members = set(component)
        print(f"{len(component)} {kind} include each other:")
        for node in component:
            inside = sorted(t for t in graph.get(node, ()) if t in members)
            print(f"  {node} -> {', '.join(inside)}")
    if not components:
        print(f"no {kind} include each other")
    return 1 if components else 0


if __name__ == "__main__":
    sys.exit(main())
