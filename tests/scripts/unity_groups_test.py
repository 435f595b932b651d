#!/usr/bin/env python3
"""Shows which files the unity grouping lets share a batch: clashing file-scope names keep
files apart, alike aliases do not, and `using namespace` brings in what the tree declares in
that namespace, the names its files declare inside it among them.

usage: unity_groups_test.py UNITY_GROUPS_PY
"""

import os
import subprocess
import sys
import tempfile

HEADERS = {
    "src/render/Lit.h": "#pragma once\nnamespace lit {\nvoid Rs(int state);\n"
                        "struct Pass {\n  int Rs;\n};\nconstexpr int kWrap = 1;\n}  // namespace lit\n",
    "src/render/Fx.h": "#pragma once\nnamespace fx {\nvoid Blend();\n}  // namespace fx\n",
    "src/render/Fx2.h": "#pragma once\nnamespace fx2 {\nvoid Rs(int state);\n}  // namespace fx2\n",
}

# name, two files' text, whether they may share a batch
CASES = [
    ("same helper name", "namespace {\nint Helper() { return 1; }\n}\n",
     "namespace {\nint Helper() { return 2; }\n}\n", False),
    ("alike aliases", "using C = Foo;\n", "using C = Foo;\n", True),
    ("different aliases", "using C = Foo;\n", "using C = Bar;\n", False),
    ("namespaces without common names", "using namespace lit;\nint A() { return kWrap; }\n",
     "using namespace fx;\nint B() { return 0; }\n", True),
    ("a namespace's name declared by the other file", "using namespace lit;\n",
     "namespace {\nvoid Rs(int) {}\n}\n", False),
    ("two namespaces declaring one name", "using namespace lit;\n", "using namespace fx2;\n",
     False),
    ("one namespace in both", "using namespace lit;\nint A();\n",
     "using namespace lit;\nint B();\n", True),
    ("a namespace from outside the tree", "using namespace std::chrono_literals;\n",
     "int B();\n", False),
    # A member at the namespace's first column is not a name of the namespace: "int Rs;" in
    # struct Pass above is indented, so only lit::Rs counts.
    ("a member name is not the namespace's", "using namespace fx;\n",
     "namespace {\nint Pass2;\n}\n", True),
    # What a file declares inside a named namespace is the very thing another file's
    # `using namespace` brings in; two files defining it in that namespace still clash.
    ("a namespace's variable and a file using it", "namespace shared {\nint gCount = 0;\n}\n",
     "using namespace shared;\nint B() { return gCount; }\n", True),
    ("one name defined in one namespace by both", "namespace shared {\nconstexpr int kMax = 1;\n}\n",
     "namespace shared {\nconstexpr int kMax = 2;\n}\n", False),
    ("a second name of one declaration", "namespace {\nconstexpr int kW = 1, kH = 2;\n}\n",
     "namespace {\nconstexpr int kH = 3;\n}\n", False),
    ("commas inside a declaration's arguments", "namespace {\nint F(int a, int b) { return a; }\n}\n",
     "namespace {\nint b = 3;\n}\n", True),
    ("names in an initialiser left open on its line",
     "namespace {\nconstexpr Rule kPass{kIncr, kDecr,\n                    kBack};\n}\n",
     "namespace {\nconstexpr int kDecr = 3;\n}\n", True),
    ("a namespace's variable and a helper of that name", "namespace shared {\nint gCount = 0;\n}\n",
     "namespace {\nint gCount = 1;\n}\n", False),
]


def main():
    script = sys.argv[1]
    failures = 0
    for name, first, second, together in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in HEADERS.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            files = []
            for index, text in enumerate((first, second)):
                path = os.path.join(root, "src", "render", f"File{index}.cpp")
                with open(path, "w") as f:
                    f.write(text)
                files.append(path)
            manifest = os.path.join(root, "manifest.txt")
            with open(manifest, "w") as f:
                f.write("".join(f"render\t{p}\n" for p in files))
            output = os.path.join(root, "groups.txt")
            subprocess.run([sys.executable, script, "16", manifest, output, root], check=True)
            groups = [line.split("\t")[2] for line in open(output).read().splitlines()]
            shared = groups[0] == groups[1]
            if shared != together:
                print(f"FAIL {name}: {'shared' if shared else 'apart'}, expected "
                      f"{'shared' if together else 'apart'}")
                failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} cases hold")
    failures += generated_file_case(script)
    return 1 if failures else 0


def generated_file_case(script):
    """A file the build generates (outside the tree's code folders) stands in a batch of its
    own, and every file's batch is the same before and after it is made: a second configure
    after the first build moves nothing, and nothing is built again."""
    with tempfile.TemporaryDirectory() as root:
        files = []
        for index in range(3):
            path = os.path.join(root, "src", "ui", f"File{index}.cpp")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(f"namespace {{\nint Helper{index}() {{ return 0; }}\n}}\n")
            files.append(path)
        made = os.path.join(root, "build", "generated", "Image.cpp")
        files.append(made)
        manifest = os.path.join(root, "manifest.txt")
        with open(manifest, "w") as f:
            f.write("".join(f"ui\t{p}\n" for p in files))

        def groups():
            output = os.path.join(root, "groups.txt")
            subprocess.run([sys.executable, script, "16", manifest, output, root], check=True)
            return dict(line.split("\t")[1:3] for line in open(output).read().splitlines())

        before = groups()
        os.makedirs(os.path.dirname(made))
        with open(made, "w") as f:
            f.write("namespace {\nint Helper0() { return 1; }\n}\n")  # clashes with File0
        after = groups()
        failed = 0
        if before != after:
            print(f"FAIL a generated file: the batches change once it is made: {before} -> {after}")
            failed = 1
        shared = [p for p in files[:3] if after[p] == after[made]]
        if shared:
            print(f"FAIL a generated file shares its batch with {shared}")
            failed = 1
        if len({after[p] for p in files[:3]}) != 1:
            print("FAIL the tree's files no longer share one batch")
            failed = 1
        return failed


if __name__ == "__main__":
    sys.exit(main())
