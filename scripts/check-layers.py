#!/usr/bin/env python3
"""Fails when an include goes up the stack or round in a circle.

The library's folders, top to bottom; a file may include its own folder and
any folder of a lower rank, never one of its own rank or above:

    class                     the vellum class and its binding
    table                     the record engine
    index                     the walks over a table's index list
    memo  mdx  ndx            the file formats (never each other)
    core  runtime             an open table's state; the object runtime
    platform                  file services, encoding helpers, messages

Public headers (include/quillbox) may be included from anywhere and include
nothing of src/. The tool (tools/) uses the public headers only. No two files
may include each other, directly or through others.

Usage: scripts/check-layers.py [ROOT]   (exit 0: sound; 1: each fault printed)
"""
import pathlib
import re
import sys

RANKS = {"class": 6, "table": 5, "index": 4, "memo": 3, "mdx": 3, "ndx": 3,
         "core": 2, "runtime": 2, "platform": 1}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    src = root / "src"
    faults = []
    graph = {}
    sources = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cc"))
    for path in sources:
        name = path.relative_to(src).as_posix()
        layer = name.split("/")[0]
        if layer not in RANKS:
            faults.append(f"src/{name}: folder '{layer}' has no place in the stack")
            continue
        graph[name] = []
        for target in includes(path):
            folder = target.split("/")[0]
            if folder not in RANKS or not (src / target).exists():
                continue  # a system or public header
            graph[name].append(target)
            if folder != layer and RANKS[folder] >= RANKS[layer]:
                faults.append(f"src/{name}: includes {target}, which is not below '{layer}'")

    for header in sorted((root / "include").rglob("*.h*")):
        for target in includes(header):
            if target.split("/")[0] in RANKS:
                faults.append(f"{header.relative_to(root)}: public header includes {target}")
    for tool_file in sorted((root / "tools").rglob("*")):
        if tool_file.suffix in (".h", ".cc"):
            for target in includes(tool_file):
                if target.split("/")[0] in RANKS and (src / target).exists():
                    faults.append(f"{tool_file.relative_to(root)}: the tool includes {target}")

    # Include cycles, by depth-first search over the file graph.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for target in graph.get(node, []):
            if state.get(target) == "open":
                cycle = trail[trail.index(target):] + [target]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                visit(target, trail + [target])
        state[node] = "done"
    for node in graph:
        if node not in state:
            visit(node, [node])

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s)", file=sys.stderr)
        return 1
    print(f"layers sound: {len(graph)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
