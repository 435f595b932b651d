#!/usr/bin/env python3
"""Lists every hook entry declared in the headers under src/: a static function-pointer member of
a class (`static bool (*isShell)();`), or a function-pointer field of a hook table (a struct whose
name ends in Hooks or Services). One qualified name a line.

With --check TABLE, fails (status 1) naming each entry that the program's hook table (the C++
file TABLE) does not list: a hook added without a row in the table, so without a decision on who
installs it, fails CI."""
import os
import re
import sys

STATIC = re.compile(r'^\s*static\s+(?:inline\s+)?(?:const\s+)?[\w:<>,\s\*&]*?\(\s*\*\s*(\w+)\s*\)\s*\(')
FIELD = re.compile(r'^\s*(?:const\s+)?[\w:<>,\s\*&]*?\(\s*\*\s*(\w+)\s*\)\s*\(')
SCOPE = re.compile(r'^\s*(class|struct|namespace)\s+(\w+)[^;]*$')


def entries(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith('.h'):
                continue
            scopes, depth, pending, parens = [], 0, None, 0
            for line in open(os.path.join(folder, name), encoding='utf-8'):
                code = line.split('//')[0]
                m = SCOPE.match(code)
                if m:
                    pending = (m.group(2), m.group(1))
                # A declaration starts outside any parenthesis: a function-pointer parameter
                # on a continued line is not an entry.
                outside = parens == 0
                parens += code.count('(') - code.count(')')
                if outside and 'typedef' not in code and 'using ' not in code and scopes and scopes[-1][2] != 'namespace':
                    static = 'static' in code
                    d = (STATIC if static else FIELD).match(code)
                    table = re.search(r'(Hooks|Services)$', scopes[-1][0])
                    if d and (static or table):
                        found.append('::'.join(s[0] for s in scopes) + '::' + d.group(1))
                for ch in code:
                    if ch == '{':
                        depth += 1
                        if pending:
                            scopes.append((pending[0], depth, pending[1]))
                            pending = None
                    elif ch == '}':
                        if scopes and scopes[-1][1] == depth:
                            scopes.pop()
                        depth -= 1
                if ';' in code and pending and '{' not in code:
                    pending = None
    return sorted(set(found))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    names = entries(os.path.join(here, '..', '..', 'src'))
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        table = open(sys.argv[2], encoding='utf-8').read()
        listed = set(re.findall(r'\{"([\w:]+)",', table))
        missing = [n for n in names if n not in listed]
        stale = sorted(listed - set(names))
        for n in missing:
            print(f'hook entry without a row in the hook table: {n}')
        for n in stale:
            print(f'hook table row for no declared entry: {n}')
        return 1 if missing or stale else 0
    print('\n'.join(names))
    return 0


if __name__ == '__main__':
    sys.exit(main())
