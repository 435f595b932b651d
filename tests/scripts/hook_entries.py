#!/usr/bin/env python3
"""Lists every hook the sources under src/ declare, by what it is rather than how it is spelled:
a variable or a field that holds a function to call (a function pointer, however written: a
`(*name)(...)` declarator, a type alias or typedef of one, a pointer to a function type, or a
std::function) and that can be set after it is made (not const, not constexpr). Found wherever it
is declared: a static member or a field of any class or struct, in a header or in a .cpp file, or
a variable at namespace scope (a file-scope pointer in a .cpp file, whose name is then the file's
name, "MissionPlayList.cpp::sTeamHook"). A struct's fields are hooks when the struct is a table
of them: one a settable object of static storage is made of (at namespace scope, a static
member, a function's own static), one a settable pointer shows as a constant table, or one named
as such (...Hooks, ...Services). Parameters, locals, the rows of constant tables, a list of
functions its own layer fills entry by entry, and the callbacks a class keeps as its own state
(a class with members named mSomething) are not hooks.

One qualified name a line, with the file and line of the declaration.

With --check TABLE, fails (status 1) naming each hook that the program's hook table (the C++
file TABLE) does not list and each row that names no hook: a hook added without a row in the
table, so without a decision on who installs it, fails the tests. With --root, scans that folder
instead of src/ (the script's own test plants declarations there)."""
import os
import re
import sys

TOKEN = re.compile(r'''
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pre>^[ \t]*\#(?:[^\n\\]|\\.)*)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>::|->|.)
''', re.VERBOSE | re.DOTALL | re.MULTILINE)

SPECIFIERS = {'static', 'inline', 'extern', 'mutable', 'thread_local', 'volatile', 'typename', 'constinit'}
ACCESS = {'public', 'private', 'protected'}


def tokens(text):
    """(kind, text, line) for each token; comments, preprocessor lines and spaces dropped,
    strings and numbers kept as one token each."""
    out, line = [], 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup not in ('delim',) else 'raw'
        value = m.group(0)
        if kind not in ('ws', 'comment', 'pre'):
            out.append((kind if kind != 'raw' else 'string', value, line))
        line += value.count('\n')
    return out


def skip_block(toks, i):
    """toks[i] is '{': the index just past its matching '}'."""
    depth = 0
    while i < len(toks):
        t = toks[i][1]
        if t == '{':
            depth += 1
        elif t == '}':
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def top_level(stmt):
    """The statement's tokens with the depth of parentheses, brackets and template angles
    each token stands at (angles only after a name, so that a comparison is not taken for one)."""
    out, paren, angle = [], 0, 0
    for n, (kind, t, line) in enumerate(stmt):
        if kind == 'string':
            t = '""'
        if t in '([':
            out.append((t, paren + angle, line))
            paren += 1
            continue
        if t in ')]':
            paren -= 1
            out.append((t, paren + angle, line))
            continue
        if t == '<' and n > 0 and (stmt[n - 1][0] == 'ident' or stmt[n - 1][1] == 'template'):
            out.append((t, paren + angle, line))
            angle += 1
            continue
        if t == '>' and angle > 0:
            angle -= 1
            out.append((t, paren + angle, line))
            continue
        out.append((t, paren + angle, line))
    return out


def strip_template(stmt):
    """Drops a leading template<...> head."""
    if not stmt or stmt[0][1] != 'template' or len(stmt) < 2 or stmt[1][1] != '<':
        return stmt
    depth = 0
    for n in range(1, len(stmt)):
        if stmt[n][1] == '<':
            depth += 1
        elif stmt[n][1] == '>':
            depth -= 1
            if depth == 0:
                return stmt[n + 1:]
    return []


def statements(toks):
    """Yields (scopes, statement tokens) for each declaration at namespace or class scope;
    scopes is a list of (kind, name). Function bodies, initialisers and enum bodies are skipped
    (an initialiser's braces stand as one '{}' token in its statement)."""
    scopes, stmt, i = [], [], 0
    while i < len(toks):
        kind, t, line = toks[i]
        if t == ';':
            if stmt:
                yield list(scopes), stmt
            stmt = []
            i += 1
            continue
        if t == '}':
            if scopes:
                scopes.pop()
            stmt = []
            i += 1
            continue
        if t == ':' and len(stmt) == 1 and stmt[0][1] in ACCESS:
            stmt = []
            i += 1
            continue
        if t != '{':
            stmt.append(toks[i])
            i += 1
            continue
        head = strip_template(stmt)
        words = [x[0] for x in top_level(head) if x[0] not in SPECIFIERS]
        names = [x[1] for x in head]
        if names[:1] == ['namespace']:
            scopes.append(('namespace', '::'.join(n for n in names[1:] if n != '::')))
            stmt = []
            i += 1
            continue
        if names[:1] == ['extern'] and len(names) == 2 and toks[i - 1][0] == 'string':
            scopes.append(('extern', ''))
            stmt = []
            i += 1
            continue
        opener = next((n for n, w in enumerate(words) if w in ('class', 'struct', 'union', 'enum')), None)
        if opener is not None and '(' not in words[:opener] and '=' not in words[:opener] and words[opener] != 'enum':
            rest = [w for w in words[opener + 1:] if w not in ('final', 'alignas')]
            name = rest[0] if rest and re.match(r'\w+$', rest[0]) else ''
            scopes.append(('class', name))
            stmt = []
            i += 1
            continue
        # A block that declares nothing here: an enum's body, an initialiser, a function body.
        flat = top_level(stmt)
        function = (any(t0 == '(' and d == 0 for t0, d, _ in flat) and not any(t0 == '=' and d == 0 for t0, d, _ in flat)
                    and opener is None)
        i = skip_block(toks, i)
        if not function:
            stmt.append(('punct', '{}', line))
            continue
        # A constructor's member initialisers ("a{1}, b{2} {"): the body follows.
        while i < len(toks) and toks[i][1] in (',', '{'):
            if toks[i][1] == '{':
                i = skip_block(toks, i)
                break
            while i < len(toks) and toks[i][1] not in ('{', ';'):
                i += 1
            if i < len(toks) and toks[i][1] == '{':
                i = skip_block(toks, i)
        stmt = []


def split_declarators(flat):
    """The statement's declarators: the tokens after the shared type split at top-level commas."""
    parts, cur = [], []
    for t, d, line in flat:
        if t == ',' and d == 0:
            parts.append(cur)
            cur = []
        else:
            cur.append((t, d, line))
    parts.append(cur)
    return parts


FN_POINTER = re.compile(r'\( \* (?:const )?(\w+)(?: \[[^\]]*\])* \) \(')


def returns(text):
    """The return type of a function type written out in text: the words before its parameter
    list ("void", "bool", ...), without specifiers."""
    m = re.search(r'(?:^| )(?:std :: )?function < (.*?) \(', text)
    head = m.group(1) if m else text.split('(')[0]
    return ' '.join(w for w in head.split() if w not in SPECIFIERS and w not in ('const', 'constexpr'))


def alias_kind(rhs):
    """What an alias's right-hand side names: ('pointer' (to a function), 'function' (a
    function type) or 'object' (std::function), its return type), or None."""
    text = ' '.join(rhs)
    if re.search(r'(^| )(std :: )?function <', text):
        return ('object', returns(text))
    if re.search(r'\( \* \) \(', text):
        return ('pointer', returns(text))
    if re.match(r'[\w: <>,*&]+ \(', text) and '*' not in text.split('(')[0] and 'decltype' not in text:
        return ('function', returns(text))
    return None


def collect_aliases(parsed):
    """Every alias (using or typedef) of a function pointer, a function type or a std::function:
    name -> kind, both qualified by its scopes and bare."""
    aliases = {}
    for _, scopes, stmt in parsed:
        names = [x[1] for x in strip_template(stmt)]
        kind = name = None
        if names[:1] == ['using'] and '=' in names:
            name = names[1]
            kind = alias_kind(names[names.index('=') + 1:])
        elif names[:1] == ['typedef']:
            text = ' '.join(names)
            m = re.search(r'\( \* (\w+) \) \(', text)
            if m:
                name, kind = m.group(1), ('pointer', returns(' '.join(names[1:])))
            elif re.search(r'(std :: )?function <', text):
                name, kind = names[-1], ('object', returns(text))
        if kind and name:
            qualified = '::'.join(s[1] for s in scopes if s[1]) + '::' + name
            aliases[qualified.lstrip(':')] = kind
            aliases.setdefault(name, kind)
    # An alias of an alias is what that one is.
    for _, scopes, stmt in parsed:
        names = [x[1] for x in strip_template(stmt)]
        if names[:1] == ['using'] and '=' in names and names[1] not in aliases:
            rhs = [n for n in names[names.index('=') + 1:] if n not in ('const', 'typename')]
            if rhs and rhs[-1] in aliases:
                aliases[names[1]] = aliases[rhs[-1]]
    return aliases


def declarators(stmt):
    """The names a declaration statement declares (not a function's), each with the type words
    before it and its line: [(name, type words, line)]. A declarator written with the
    function-pointer syntax gives the type word '(*)' (with 'const' after it if the pointer is)."""
    stmt = strip_template(stmt)
    names = [x[1] for x in stmt]
    if not names or names[0] in ('using', 'typedef', 'friend', 'static_assert', 'return', 'namespace', 'enum'):
        return []
    if 'operator' in names:
        return []
    flat = top_level(stmt)
    text = ' '.join(t for t, _, _ in flat)
    out = []
    for m in FN_POINTER.finditer(text):
        # Only a declarator at the top level: one inside a parameter list is a parameter.
        start = len(text[:m.start()].split())
        if flat[start][1] != 0 or '=' in [t for t, d, _ in flat[:start] if d == 0]:
            continue
        if '[' in m.group(0):
            continue  # a list of functions its own layer fills, entry by entry: no one hook
        inner = m.group(0).split('*')[1].split()
        out.append((m.group(1), [t for t, _, _ in flat[:start]] + ['(*)'] + (['const'] if 'const' in inner else []),
                    flat[start][2]))
    if out:
        return out
    parts = split_declarators(flat)
    first = parts[0]
    end = next((n for n, (t, d, _) in enumerate(first) if d == 0 and t in ('=', '{}', '(', '[', ':')), len(first))
    if end < len(first) and first[end][0] == '(':
        return []  # a function
    head = first[:end]
    if len(head) < 2 or not re.match(r'\w+$', head[-1][0]) or head[-2][0] == '::':
        return []  # no declarator, or the definition of a member declared elsewhere
    type_words = [t for t, _, _ in head[:-1]]
    if end < len(first) and first[end][0] == '[':
        return []  # a list of functions its own layer fills, entry by entry: no one hook
    out.append((head[-1][0], type_words, head[-1][2]))
    for part in parts[1:]:
        words = [t for t, d, _ in part if d == 0]
        stars = []
        for w in words:
            if w in ('*', '&'):
                stars.append(w)
            elif re.match(r'\w+$', w):
                out.append((w, type_words + stars, part[0][2]))
                break
    return out


def base_type(type_words):
    """The declared type's name (qualified as written) without specifiers, const and pointers."""
    words = [w for w in type_words if w not in SPECIFIERS and w not in ('const', 'constexpr', '*', '&', '&&', 'struct', 'class')]
    return ''.join(words)


def hook_kind(type_words, aliases):
    """Whether a variable of these type words holds a function to call and can be set: its kind
    ('pointer' or 'object') and the function's return type, or None."""
    if 'constexpr' in type_words or '&' in type_words or '&&' in type_words:
        return None
    if '(*)' in type_words:
        if type_words[-1] == 'const':
            return None
        return ('pointer', returns(' '.join(type_words[:type_words.index('(*)')])))
    joined = ' '.join(type_words)
    if re.search(r'(^| )(std :: )?function <', joined):
        return None if re.match(r'((static|inline|mutable) )*const ', joined) else ('object', returns(joined))
    stars = type_words.count('*')
    base = base_type(type_words)
    alias = aliases.get(base) or aliases.get(base.split('::')[-1])
    if not alias:
        return None
    kind, result = alias
    if kind == 'function' and stars == 1 and type_words[-1] != 'const':
        return ('pointer', result)
    if kind in ('pointer', 'object') and stars == 0 and 'const' not in type_words:
        return (kind, result)
    return None


def resolve(scopes, written, classes):
    """The qualified class a type name written in these scopes names, or None."""
    path = [s for _, s in scopes if s]
    for k in range(len(path), -1, -1):
        candidate = '::'.join(path[:k] + [written]) if written else ''
        if candidate in classes:
            return candidate
    return None


def qualify(rel, scopes, name):
    inside_class = any(k == 'class' for k, _ in scopes)
    parts = [s for _, s in scopes if s]
    if not inside_class and rel.endswith('.cpp'):
        return os.path.basename(rel) + '::' + '::'.join(parts + [name])
    return '::'.join(parts + [name])


def parse_tree(root):
    parsed, texts = [], {}
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            texts[rel] = open(path, encoding='utf-8').read()
            for scopes, stmt in statements(tokens(texts[rel])):
                parsed.append((rel, scopes, stmt))
    return parsed, texts


def entries(root):
    """Every hook: qualified name -> ("file:line", the return type of the function it holds)."""
    parsed, texts = parse_tree(root)
    aliases = collect_aliases(parsed)
    classes = set()
    declared_in = {}  # file -> the classes it declares
    decls = []  # (rel, scopes, name, type words, line, static storage)
    for rel, scopes, stmt in parsed:
        for n in range(1, len(scopes) + 1):
            if scopes[n - 1][0] == 'class' and all(s for k, s in scopes[:n] if k == 'class'):
                name = '::'.join(s for _, s in scopes[:n] if s)
                classes.add(name)
                declared_in.setdefault(rel, set()).add(name)
        in_class = bool(scopes) and scopes[-1][0] == 'class'
        for name, type_words, line in declarators(stmt):
            static = not in_class or 'static' in type_words
            decls.append((rel, scopes, name, type_words, line, static))
    # A table of hooks: a struct that a settable object of static storage is made of, or that a
    # settable pointer of static storage shows as a constant table, or one named as such
    # (...Hooks, ...Services).
    tables = set(c for c in classes if re.search(r'(Hooks|Services)$', c))
    for rel, scopes, name, type_words, line, static in decls:
        if not static or 'constexpr' in type_words or '&' in type_words:
            continue
        # An object of the struct, or a pointer that can be set to a constant one.
        pointer_to_const = (type_words.count('*') == 1 and type_words[-1] == '*'
                            and 'const' in type_words[:type_words.index('*')])
        if not pointer_to_const and ('*' in type_words or 'const' in type_words):
            continue
        target = resolve(scopes, base_type(type_words), classes)
        if target:
            tables.add(target)
    # The same for an object of a function's own (a function-local static the function hands
    # out, "static Hooks hooks; return hooks;"): a settable one made of a struct of this file, or
    # of the only struct of its name.
    by_name = {}
    for c in classes:
        by_name.setdefault(c.split('::')[-1], []).append(c)
    local_static = re.compile(r'\bstatic\s+(?:inline\s+)?(?!const\b|constexpr\b)([A-Za-z_][\w:]*)\s+[A-Za-z_]\w*\s*(?:;|=|\{)')
    for rel, text in texts.items():
        for m in local_static.finditer(text):
            written = m.group(1)
            named = by_name.get(written.split('::')[-1], [])
            here = [c for c in named if c in declared_in.get(rel, set())]
            if len(here) == 1 or len(named) == 1:
                tables.add((here or named)[0])
    # A class that keeps its own state (members named mSomething) holds a callback there as part
    # of that state, given by its own calls: neither that member nor a field of that class is a
    # hook.
    for rel, scopes, name, type_words, line, static in decls:
        if re.match(r"m_?[A-Z]", name):
            tables.discard('::'.join(s for _, s in scopes if s))
    found = {}
    for rel, scopes, name, type_words, line, static in decls:
        kind = hook_kind(type_words, aliases)
        if not kind or re.match(r'm_?[A-Z]', name):
            continue
        if not static:
            owner = '::'.join(s for _, s in scopes if s)
            if owner not in tables:
                continue
        elif rel.endswith('.cpp') and not any(k == 'class' for k, _ in scopes):
            # A file's own variable is a hook only if something sets it after it is made.
            if not re.search(r'\b' + name + r'\s*=[^=]', texts[rel].split('\n', line)[-1]):
                continue
        found.setdefault(qualify(rel, scopes, name), (f'{rel}:{line}', kind[1]))
    return dict(sorted(found.items()))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, '..', '..', 'src')
    args = list(argv[1:])
    if len(args) >= 2 and args[0] == '--root':
        root = args[1]
        args = args[2:]
    found = entries(root)
    if len(args) == 2 and args[0] == '--check':
        return check(found, open(args[1], encoding='utf-8').read())
    for name, (where, result) in found.items():
        print(f'{name}\t{where}\t{result}')
    return 0


ROW = re.compile(r'\{"([\w:.]+)", \[\] \{.*?\}, (\w+|"[^"]*")\},')


def check(found, table):
    """Holds the hook table's rows (the C++ text) to the hooks found: every hook has a row, every
    row names a hook, and a row that calls its hook an observer names one that returns nothing.
    Prints each fault; 1 if any."""
    rows = {m.group(1): m.group(2) for m in ROW.finditer(table)}
    faults = []
    for name, (where, result) in found.items():
        if name not in rows:
            faults.append(f'hook without a row in the hook table: {name} ({where})')
        elif rows[name] == 'kObserver' and result != 'void':
            faults.append(f'hook table row calls a hook that returns {result} an observer: {name} ({where})')
    for name in sorted(set(rows) - set(found)):
        faults.append(f'hook table row for no declared hook: {name}')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
