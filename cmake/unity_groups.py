#!/usr/bin/env python3
"""Sorts each target's files into unity batches whose files can share one translation unit.

Two files of a target go into one batch only when they declare no file-scope name in common
(helpers in anonymous namespaces, statics, types, aliases, macros) and open the same namespaces
with `using namespace`. An alias that two files declare alike ("using C = EntityPropClass;") is
no clash: a scope may declare the same alias again. The names are found by reading the lines that
start at the first column, where this tree's file-scope declarations stand; a name found that is
not one only keeps two files apart, it never puts clashing files together.

  unity_groups.py <batch size> <manifest> <output>
manifest lines: "<target>\t<file>"; output lines: "<target>\t<file>\t<group>".
"""
import re
import sys

DECL_KEYWORD = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+"
                          r"(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)")
ALIAS = re.compile(r"^using\s+([A-Za-z_]\w*)\s*=")
# A whole alias on one line: the name and what it stands for.
WHOLE_ALIAS = re.compile(r"^using\s+([A-Za-z_]\w*)\s*=\s*([^;]+?)\s*;\s*(?://.*)?$")
UNSCOPED_ENUM = re.compile(r"^enum(?!\s+(?:class|struct)\b)\b")
ENUMERATOR = re.compile(r",\s*([A-Za-z_]\w*)")
USING_DECL = re.compile(r"^using\s+(?:typename\s+)?([\w:]+::(\w+))\s*;")
USING_NS = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
MACRO = re.compile(r"^#\s*define\s+([A-Za-z_]\w*)")
# The name just before the first "(", "=", "{", "[", ";" or a single ":" of a declaration with
# a type before it ("float Now() {", "constexpr uint32_t kRtti = ...", "MemoryPool gPool(...)").
DECL_NAME = re.compile(r"^([^(={\[;]*?[\w>*&\s])\s*\b(operator\s*\S+?|[A-Za-z_]\w*)\s*(?:\(|=|\{|\[|;|:(?!:))")
KEYWORDS = {"new", "delete", "operator", "const", "constexpr", "return", "default", "final",
            "override", "noexcept"}
SKIP_START = ("#", "/", "*", "}", "{", ")", "namespace", "extern \"C\"", "template", "public",
              "private", "protected", "return", "static_assert", "TEST", "INSTANTIATE", "BENCHMARK")


def file_names(path):
    """The file-scope names a file declares, the names it brings in with `using a::b;` (name to
    its full name) or declares as one-line aliases (name to "= " and the type, spaces removed), and
    the namespaces it opens with `using namespace`."""
    names, usings, namespaces = set(), {}, set()
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return names, usings, namespaces
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if not line or line[0].isspace():
            continue
        if UNSCOPED_ENUM.match(line):
            # The enumerators of a plain enum are file-scope names too.
            body = []
            for rest in lines[i:]:
                body.append(rest.split("//")[0])
                if "}" in rest:
                    break
            body = " ".join(body)
            body = body[body.find("{") + 1:body.find("}") if "}" in body else None]
            names.update(m.group(1) for m in ENUMERATOR.finditer("," + body))
        m = MACRO.match(line)
        if m:
            names.add(m.group(1))
            continue
        m = USING_DECL.match(line)
        if m:
            usings[m.group(2)] = m.group(1)
            continue
        m = WHOLE_ALIAS.match(line)
        if m:
            usings[m.group(1)] = "= " + re.sub(r"\s+", "", m.group(2))
            continue
        m = USING_NS.match(line)
        if m:
            namespaces.add(m.group(1))
            continue
        m = DECL_KEYWORD.match(line) or ALIAS.match(line)
        if m:
            names.add(m.group(1))
            continue
        if UNSCOPED_ENUM.match(line):
            continue
        if line.startswith(SKIP_START):
            continue
        m = DECL_NAME.match(line)
        # "TEST_F(A, B)" (no type before the name) is a macro call, "Foo::Bar(" a member.
        if m and m.group(1).strip() and not line[:m.start(2)].rstrip().endswith("::"):
            name = re.sub(r"\s+", "", m.group(2))
            if name not in KEYWORDS and not line[:m.start(2)].rstrip().endswith("operator"):
                names.add(name)
    return names, usings, namespaces


class Batch:
    def __init__(self):
        self.names, self.usings, self.namespaces, self.count = set(), {}, None, 0

    def admits(self, names, usings, namespaces):
        # The same `using a::b;` or alias in two files is harmless; a name declared in one file
        # and declared or brought in by another is not.
        if self.count == 0:
            return True
        if self.namespaces != namespaces or self.names & names:
            return False
        if any(n in self.usings for n in names) or any(n in self.names for n in usings):
            return False
        return all(self.usings.get(n, full) == full for n, full in usings.items())

    def add(self, names, usings, namespaces):
        self.names |= names
        self.usings.update(usings)
        self.namespaces = namespaces
        self.count += 1


def main():
    batch = max(1, int(sys.argv[1]))
    targets = {}
    for line in open(sys.argv[2], encoding="utf-8"):
        line = line.rstrip("\n")
        if line:
            target, path = line.split("\t", 1)
            targets.setdefault(target, []).append(path)
    out = []
    for target, paths in targets.items():
        batches = []
        for path in sorted(paths):
            found = file_names(path)
            for index, candidate in enumerate(batches):
                if candidate.count < batch and candidate.admits(*found):
                    break
            else:
                index = len(batches)
                batches.append(Batch())
            batches[index].add(*found)
            out.append(f"{target}\t{path}\t{target}_{index}")
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
