#!/usr/bin/env python3
"""Holds the source tree to its layer table.

Every folder of src/ builds into one link target, and every target stands in one layer:

  1  core, then platform and port: what every other layer stands on
  2  the engine libraries that know no game object (animation, renderer, sound engine,
     script host, cameras, collision, terrain, effects, the network transport)
  3  game: the gameplay folders, which call each other both ways and build into one target
  4  what stands on the game: interface, network game, the script function library, and the
     application on top

A file may include a header of its own target, or of a target its own target links
(directly or through others) that stands in the same or a lower layer. A link never goes
to a higher layer. A header under a detail/ folder is private to the folder that holds it.
Within a layer the links give the order, so they must not form a cycle.

usage: check_layers.py SRC_DIR LINKS_FILE
  SRC_DIR     the src/ folder to check
  LINKS_FILE  one line per target, "target: dep;dep;...", as the build writes it
              (names the table does not know, such as system libraries, are ignored)

Prints one line per fault ("file:line: includes "header": edge a -> b: why") and exits 1
when there is any, 0 otherwise.
"""

import os
import re
import sys

# target -> (layer, folders under src/ that build into it)
TARGETS = {
    "core": (1, ["core"]),
    "platform": (1, ["platform"]),
    "port": (1, ["port"]),
    "port_d3d": (1, ["port/d3d"]),
    "net_transport": (2, ["net/transport"]),
    "anim": (2, ["anim"]),
    "script": (2, ["script"]),
    "render": (2, ["render"]),
    "snd": (2, ["sound/snd"]),
    "sound": (2, ["sound"]),
    "view": (2, ["view"]),
    "world": (2, ["world"]),
    "effects": (2, ["effects"]),
    "collision": (2, ["collision"]),
    "game": (3, ["entity", "weapon", "rules", "ai", "vehicle", "props", "view/rumble", "world/entities", "sound/entities", "effects/entities"]),
    "net_game": (4, ["net/game"]),
    "ui_elements": (4, ["ui/elements"]),
    "ui": (4, ["ui"]),
    "view_input": (4, ["view/input"]),
    "script_callbacks": (4, ["script/callbacks"]),
    "app": (4, ["app"]),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def folder_owner():
    """Maps each folder of the table to its target."""
    owner = {}
    for target, (_, folders) in TARGETS.items():
        for folder in folders:
            owner[folder] = target
    return owner


def target_of(path, owner):
    """The target of a path relative to src/: the longest folder of the table that holds it."""
    parts = path.split("/")[:-1]
    while parts:
        target = owner.get("/".join(parts))
        if target:
            return target
        parts.pop()
    return None


def private_owner(path):
    """For a header under a detail/ folder, the folder it is private to; None otherwise."""
    parts = path.split("/")
    if "detail" in parts[:-1]:
        return "/".join(parts[:parts.index("detail")])
    return None


def read_links(links_file):
    links = {}
    with open(links_file, encoding="utf-8") as f:
        for line in f:
            if ":" not in line:
                continue
            target, deps = line.split(":", 1)
            links[target.strip()] = [d.strip() for d in deps.strip().split(";") if d.strip()]
    return links


def reachable(links):
    """For each target of the table, the targets of the table it links, directly or not."""
    closure = {}
    for start in TARGETS:
        seen = set()
        stack = [d for d in links.get(start, []) if d in TARGETS]
        while stack:
            dep = stack.pop()
            if dep in seen:
                continue
            seen.add(dep)
            stack.extend(d for d in links.get(dep, []) if d in TARGETS)
        closure[start] = seen
    return closure


def check_links(links, closure):
    faults = []
    for target in sorted(TARGETS):
        layer = TARGETS[target][0]
        for dep in links.get(target, []):
            if dep in TARGETS and TARGETS[dep][0] > layer:
                faults.append(f"links: {target} -> {dep}: layer {layer} links layer {TARGETS[dep][0]}")
        if target in closure[target]:
            faults.append(f"links: {target} -> {target}: the links form a cycle")
    return faults


def check_includes(src_dir, closure):
    owner = folder_owner()
    faults = []
    count = 0
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src_dir).replace(os.sep, "/")
            here = target_of(rel, owner)
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    where = f"{rel}:{number}: includes \"{header}\""
                    if "/" not in header:
                        header = "/".join(rel.split("/")[:-1] + [header])
                    if here is None:
                        faults.append(f"{where}: {rel} is in no folder of the layer table")
                        count += 1
                        continue
                    there = target_of(header, owner)
                    if there is None:
                        faults.append(f"{where}: {header} names no folder of src/ in the layer table")
                        count += 1
                        continue
                    private = private_owner(header)
                    if private and not (rel + "/").startswith(private + "/"):
                        faults.append(f"{where}: edge {rel.rsplit('/', 1)[0]} -> {private}/detail: "
                                      f"a detail/ folder is private to {private}")
                        count += 1
                        continue
                    if there == here:
                        continue
                    if TARGETS[there][0] > TARGETS[here][0]:
                        faults.append(f"{where}: edge {here} -> {there}: layer {TARGETS[here][0]} "
                                      f"includes layer {TARGETS[there][0]}")
                        count += 1
                    elif there not in closure[here]:
                        faults.append(f"{where}: edge {here} -> {there}: {here} does not link {there}")
                        count += 1
    return faults, count


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
        return 2
    src_dir, links_file = argv[1], argv[2]
    links = read_links(links_file)
    closure = reachable(links)
    faults = check_links(links, closure)
    include_faults, count = check_includes(src_dir, closure)
    faults += include_faults
    for fault in faults:
        print(fault)
    if faults:
        print(f"{count} include(s) and {len(faults) - count} link(s) break the layer table",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
