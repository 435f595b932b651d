#!/usr/bin/env python3
"""Shows the layer check failing on planted wrong-way includes and links, and passing on a
small tree that follows the table.

usage: check_layers_test.py CHECK_LAYERS_PY
"""

import os
import subprocess
import sys
import tempfile

# A tree that follows the table: same-folder includes, a folder's own detail/, downward
# includes along the links, gameplay folders including each other.
CLEAN_FILES = {
    "core/Vec.h": '#pragma once\n',
    "core/Vec.cpp": '#include "Vec.h"\n#include "core/detail/Bits.h"\n',
    "core/detail/Bits.h": '#pragma once\n#include "core/Vec.h"\n',
    "render/Renderer.h": '#pragma once\n#include "core/Vec.h"\n#include "anim/Pose.h"\n',
    "render/shaders/Flat.cpp": '#include "render/Renderer.h"\n#include "render/shaders/detail/Pass.h"\n',
    "render/shaders/detail/Pass.h": '#pragma once\n',
    "anim/Pose.h": '#pragma once\n#include "core/Vec.h"\n',
    "sound/Mixer.h": '#pragma once\n',
    "entity/Soldier.cpp": '#include "weapon/Rifle.h"\n#include "render/Renderer.h"\n',
    "weapon/Rifle.h": '#pragma once\n#include "entity/Soldier.h"\n',
    "entity/Soldier.h": '#pragma once\n',
    "app/Main.cpp": '#include "entity/Soldier.h"\n#include "ui/Hud.h"\n',
    "ui/Hud.h": '#pragma once\n',
}
CLEAN_LINKS = {
    "core": "Threads::Threads",
    "anim": "core",
    "render": "core;anim",
    "sound": "core",
    "game": "render;sound",
    "ui": "game",
    "app": "game;ui",
}

# name, files added or replaced, links replaced, lines the check must print
CASES = [
    ("a lower layer includes a higher one",
     {"core/Vec.cpp": '#include "Vec.h"\n#include "render/Renderer.h"\n'}, {},
     ['core/Vec.cpp:2: includes "render/Renderer.h": edge core -> render: layer 1 includes layer 2']),
    ("the game includes the interface above it",
     {"weapon/Rifle.cpp": '\n\n#include "ui/Hud.h"\n'}, {},
     ['weapon/Rifle.cpp:3: includes "ui/Hud.h": edge game -> ui: layer 3 includes layer 4']),
    ("a same-layer include without a link",
     {"render/Mix.cpp": '#include "sound/Mixer.h"\n'}, {},
     ['render/Mix.cpp:1: includes "sound/Mixer.h": edge render -> sound: render does not link sound']),
    ("another folder's detail/, even inside the same target",
     {"weapon/Rifle.cpp": '#include "entity/detail/Rules.h"\n', "entity/detail/Rules.h": "#pragma once\n"}, {},
     ['weapon/Rifle.cpp:1: includes "entity/detail/Rules.h": edge weapon -> entity/detail: '
      'a detail/ folder is private to entity']),
    ("an include that names no folder of src/",
     {"render/Load.cpp": '#include "render/ModelWriter.h"\n#include "chunk/ChunkWriter.h"\n'}, {},
     ['render/Load.cpp:2: includes "chunk/ChunkWriter.h": chunk/ChunkWriter.h names no folder of src/ '
      'in the layer table']),
    ("a link to a higher layer",
     {}, {"render": "core;anim;net_game", "net_game": "core"},
     ["links: render -> net_game: layer 2 links layer 4"]),
    ("links that form a cycle",
     {}, {"anim": "core;render"},
     ["links: anim -> anim: the links form a cycle", "links: render -> render: the links form a cycle"]),
]


def write_tree(root, files, links):
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(root, "links.txt"), "w", encoding="utf-8") as f:
        for target, deps in links.items():
            f.write(f"{target}: {deps}\n")


def run_check(check, files, links):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files, links)
        result = subprocess.run([sys.executable, check, os.path.join(root, "src"),
                                 os.path.join(root, "links.txt")],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout.splitlines()


def main(argv):
    check = argv[1]
    failures = []
    status, lines = run_check(check, CLEAN_FILES, CLEAN_LINKS)
    if status != 0 or lines:
        failures.append(f"the clean tree: status {status}, output {lines}")
    for name, files, links, expected in CASES:
        status, lines = run_check(check, {**CLEAN_FILES, **files}, {**CLEAN_LINKS, **links})
        if status != 1 or lines != expected:
            failures.append(f"{name}: status {status}, output {lines}, expected {expected}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
