#!/usr/bin/env python3
"""Sorts each target's files into unity batches whose files can share one translation unit.

Two files of a target go into one batch only when they declare no file-scope name in common
(helpers in anonymous namespaces, statics, types, aliases, macros) and no name that the other
brings in. An alias that two files declare alike ("using C = EntityPropClass;") is no clash: a
scope may declare the same alias again. `using namespace N;` brings in every name that the
tree's files declare in N, as if each were brought in alone, so files that open different
namespaces of the tree share a batch when none of those names meets another's, and a file whose
own "namespace N { ... }" declares a name may share one with a file that brings that name in with
`using namespace N;`, since both mean the one declaration; namespaces from outside the tree
(std, testing) must be the same in every file of a batch. A file outside the tree's code
folders (one the build generates) gets a batch of its own, whether it has been made yet or not,
so that its making never changes the batches of a later configure. The names are found
by reading the lines that start at the first column, where this tree's file-scope declarations
stand; a name found that is not one only keeps two files apart, it never puts clashing files
together.

  unity_groups.py <batch size> <manifest> <output> [<tree root>]
manifest lines: "<target>\t<file>"; output lines: "<target>\t<file>\t<group>".
"""
import os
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


NAMESPACE_OPEN = re.compile(r"^namespace\s+([\w:]+)\s*\{")
STRIP = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|//.*|/\*.*?\*/')
# Bracketed parts of a line (arguments, initialisers, template arguments), innermost first, and
# a further declarator after a comma outside them.
NESTED = re.compile(r"\([^()]*\)|\{[^{}]*\}|\[[^\[\]]*\]|<[^<>]*>")
LATER_DECLARATOR = re.compile(r",\s*([A-Za-z_]\w*)\s*(?==|;|,|\{|\[)")


def namespace_blocks(lines):
    """(namespace, first line, end line) of each first-column "namespace N {" block: the block
    ends where its braces balance (literals and comments aside)."""
    i = 0
    while i < len(lines):
        m = NAMESPACE_OPEN.match(lines[i])
        if not m or lines[i].rstrip().endswith("}"):
            i += 1
            continue
        depth, end = 0, i
        while end < len(lines):
            code = STRIP.sub("", lines[end])
            depth += code.count("{") - code.count("}")
            if depth <= 0:
                break
            end += 1
        yield m.group(1), i + 1, end
        i = end + 1


def tree_namespaces(root):
    """The names each namespace of the tree declares: the first-column declarations between a
    first-column "namespace N {" and the "}" that closes it, in every header and
    source file under the tree's code folders."""
    found = {}
    for folder in CODE_FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                try:
                    lines = open(os.path.join(base, name), encoding="utf-8",
                                 errors="replace").read().splitlines()
                except OSError:
                    continue
                for ns, first, end in namespace_blocks(lines):
                    names, usings, _ = names_of_lines(lines[first:end])
                    found.setdefault(ns, set()).update(names | set(usings))
    return found


def file_names(path, namespaces_of=None):
    """The file-scope names a file declares, the names it brings in with `using a::b;` (name to
    its full name) or declares as one-line aliases (name to "= " and the type, spaces removed),
    the namespaces it opens with `using namespace`, and the full names ("N::name") of what it
    declares inside a named namespace of its own."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return set(), {}, frozenset(), frozenset()
    lines = text.splitlines()
    names, usings, namespaces = names_of_lines(lines)
    members = set()
    for ns, first, end in namespace_blocks(lines):
        members.update(ns + "::" + name for name in names_of_lines(lines[first:end])[0])
    if namespaces_of is not None:
        for ns in sorted(namespaces):
            if ns in namespaces_of:
                namespaces.discard(ns)
                for name in namespaces_of[ns]:
                    # A name the file declares itself is its own; the rest come from the namespace.
                    if name not in names and name not in usings:
                        usings[name] = ns + "::" + name
    return names, usings, frozenset(namespaces), frozenset(members)


def names_of_lines(lines):
    names, usings, namespaces = set(), {}, set()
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
                # "constexpr int kWidth = 128, kHeight = 64;" declares both.
                rest, before = STRIP.sub("", line[m.end(2):]), None
                while rest != before:
                    rest, before = NESTED.sub("", rest), rest
                # What follows a bracket left open continues on the next lines: no declarator.
                rest = re.split(r"[({\[<]", rest, maxsplit=1)[0]
                names.update(LATER_DECLARATOR.findall(rest))
    return names, usings, namespaces


CODE_FOLDERS = ("src", "tests", "tools", "bench")


def generated(path, root):
    """Whether a file lies outside the tree's code folders: the build makes it."""
    relative = os.path.relpath(os.path.abspath(path), os.path.abspath(root))
    return relative.split(os.sep)[0] not in CODE_FOLDERS


class Batch:
    def __init__(self, alone=False):
        self.names, self.usings, self.namespaces, self.count = set(), {}, None, 0
        self.members = set()
        self.alone = alone

    def admits(self, names, usings, namespaces, members):
        if self.alone:
            return False
        # The same `using a::b;` or alias in two files is harmless; a name declared in one file
        # and declared or brought in by another is not, unless what the other brings in is the
        # very declaration: "namespace N { int gCount; }" in one file and `using namespace N;`
        # in the other name one variable. (Names stay unique in a batch, so the declaring file
        # has no second gCount of its own that the other could meet.)
        if self.count == 0:
            return True
        if self.namespaces != namespaces or self.names & names:
            return False
        if any(n in self.usings and self.usings[n] not in members for n in names):
            return False
        if any(n in self.names and full not in self.members for n, full in usings.items()):
            return False
        return all(self.usings.get(n, full) == full for n, full in usings.items())

    def add(self, names, usings, namespaces, members):
        self.names |= names
        self.usings.update(usings)
        self.namespaces = namespaces
        self.members |= members
        self.count += 1


def main():
    batch = max(1, int(sys.argv[1]))
    targets = {}
    for line in open(sys.argv[2], encoding="utf-8"):
        line = line.rstrip("\n")
        if line:
            target, path = line.split("\t", 1)
            targets.setdefault(target, []).append(path)
    root = sys.argv[4] if len(sys.argv) > 4 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    namespaces_of = tree_namespaces(root)
    out = []
    for target, paths in targets.items():
        batches = []
        for path in sorted(paths):
            if generated(path, root):
                batches.append(Batch(alone=True))
                out.append(f"{target}\t{path}\t{target}_{len(batches) - 1}")
                continue
            found = file_names(path, namespaces_of)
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
