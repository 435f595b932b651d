#!/usr/bin/env python3
"""Walks every text key that the program's code (src/, C++) and the demo's scripts (demo/, Lua)
name, and finds each in the English text block of a level file (the demo's common level), so that
a key added to the code or a script without its English text fails CI instead of showing its
raw name or "[NULL]" to a player.

A key is named in two ways:
  - as a dotted string literal of a text name space ("game.", "common.", "ifs.", "level.",
    "shell.", "mission.", "entity.", "weapons."), comments left out. Literals that only begin a
    key the code completes (a number, a side's list) are listed in NOT_KEYS with the reason;
  - by its hash alone (0xHHHHHHHH), where the code looks a text up: a hash written in the call
    (LocalizeDB::Find, Localize, LocalizeOrMarker, Text), or in the declaration of a constant
    such a call is given (kPromptKey, kQuickMessages).
Keys the code builds at run time from data ("level.%s.%s", a class's "entity.<level>.<name>")
are not named by it and are not walked.

The level file is read by this script's own small reader: chunks of a 4-byte tag, a 32-bit
little-endian size and the data, each header at a 4-byte boundary of the file; a "Locl" chunk
holds "NAME" (the language) and "BODY" (records: key hash u32, size u16 with the 6-byte header,
UTF-16 text), closed by a record of size 0. Hashes are FNV-1a over the bytes, each
sign-extended and ORed with 0x20.

text_keys.py --check SOURCE_ROOT LEVEL_FILE  fails (status 1) naming each key missing and
                                             where it is named
text_keys.py --list SOURCE_ROOT              prints the keys found, one a line"""
import os
import re
import struct
import sys

SPACES = ('game', 'common', 'ifs', 'level', 'shell', 'mission', 'entity', 'weapons')
KEY = re.compile(r'^(?:%s)\.[A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)*$' % '|'.join(SPACES))
FILE_NAME = re.compile(r'\.(?:lvl|bnk|str|lua|cfg|txt)$')

# Dotted literals that are not whole keys, with why.
NOT_KEYS = {
    # A side's name lists: "<side>.firstnames.01", ... (optional, up to the first missing one).
    'common.sides.tam', 'common.sides.dru', 'common.sides.vor', 'common.sides.kel',
    'common.sides.neu',
    # The numbered pad and mouse inputs' names: "ifs.controls.btn0", "ifs.controls.joyaxisx+", ...
    'ifs.controls.btn', 'ifs.controls.pov', 'ifs.controls.joyaxis', 'ifs.controls.joyslider',
    'ifs.controls.mbtn',
}

LOOKUP = re.compile(r'(?:LocalizeDB::Find|\bLocalize|\bLocalizeOrMarker|\bText)\(([^;]*);')
HASH = re.compile(r'\b0x([0-9A-Fa-f]{8})[uU]?\b')
CONSTANT = re.compile(r'\bk[A-Z]\w*')


def strip_code(text, lua):
    """The text with comments blanked and each string literal kept; returns (code, literals)."""
    code, literals, i, n = [], [], 0, len(text)
    line_comment = '--' if lua else '//'
    while i < n:
        c = text[i]
        if text.startswith(line_comment, i):
            if lua and text.startswith('--[[', i):
                end = text.find(']]', i)
                i = n if end < 0 else end + 2
            else:
                end = text.find('\n', i)
                i = n if end < 0 else end
            continue
        if not lua and text.startswith('/*', i):
            end = text.find('*/', i)
            i = n if end < 0 else end + 2
            continue
        if c == '"' or (lua and c == "'"):
            j, value = i + 1, []
            while j < n and text[j] != c and text[j] != '\n':
                if text[j] == '\\' and j + 1 < n:
                    value.append(text[j:j + 2])
                    j += 2
                else:
                    value.append(text[j])
                    j += 1
            literals.append(''.join(value))
            code.append(text[i:j + 1])
            i = j + 1
            continue
        if not lua and c == "'":  # a character literal ('"' among them)
            end = text.find("'", i + 1 + (text[i + 1] == '\\'))
            code.append(text[i:end + 1])
            i = end + 1
            continue
        code.append(c)
        i += 1
    return ''.join(code), literals


def sources(root):
    for folder, ext in (('src', ('.cpp', '.h')), ('demo', ('.lua',))):
        for where, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(ext):
                    path = os.path.join(where, name)
                    with open(path, encoding='utf-8', errors='replace') as f:
                        yield os.path.relpath(path, root), f.read(), name.endswith('.lua')


def keys_named(root):
    """{key: where}; a key is a dotted name or '0x' and eight small hex digits."""
    found, files = {}, []
    for path, text, lua in sources(root):
        code, literals = strip_code(text, lua)
        files.append((path, code))
        for literal in literals:
            if KEY.match(literal) and not FILE_NAME.search(literal) and literal not in NOT_KEYS:
                found.setdefault(literal, path)
    constants = {}
    for path, code in files:
        for call in LOOKUP.finditer(code):
            for h in HASH.findall(call.group(1)):
                found.setdefault('0x' + h.lower(), path)
            for name in CONSTANT.findall(call.group(1)):
                constants.setdefault(name, path)
    for path, code in files:
        for name in constants:
            for d in re.finditer(r'\b%s\b(?:\[[^\]]*\])?\s*=\s*([^;]*);' % name, code):
                for h in HASH.findall(d.group(1)):
                    found.setdefault('0x' + h.lower(), '%s (%s)' % (path, name))
    return found


def key_hash(key):
    if key.startswith('0x'):
        return int(key, 16)
    h = 0x811C9DC5
    for b in key.encode('utf-8'):
        c = b - 256 if b >= 128 else b
        h ^= (c | 0x20) & 0xFFFFFFFF
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def chunks(data, start, end):
    at = start
    while True:
        at = (at + 3) & ~3
        if at + 8 > end:
            return
        tag, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        if at + 8 + size > end:
            raise ValueError('a chunk at %d runs past its parent' % at)
        yield tag, at + 8, at + 8 + size
        at += 8 + size


def english_keys(path):
    with open(path, 'rb') as f:
        data = f.read()
    keys, pending = set(), [(0, len(data))]
    while pending:
        start, end = pending.pop()
        for tag, begin, stop in chunks(data, start, end):
            if tag == b'Locl':
                language = None
                for child, b, e in chunks(data, begin, stop):
                    if child == b'NAME':
                        language = data[b:e].split(b'\0')[0].decode('latin-1').lower()
                    elif child == b'BODY' and language == 'english':
                        at = b
                        while at + 6 <= e:
                            key, size = struct.unpack_from('<IH', data, at)
                            if size == 0:
                                break
                            keys.add(key)
                            at += size
            elif tag in (b'ucfb', b'lvl_'):
                pending.append((begin, stop))
    return keys


def main(argv):
    if len(argv) == 3 and argv[1] == '--list':
        for key in sorted(keys_named(argv[2])):
            print(key)
        return 0
    if len(argv) != 4 or argv[1] != '--check':
        print(__doc__)
        return 2
    named = keys_named(argv[2])
    # The walk itself must see the keys of each kind: a literal, a hash in a call and a hash in
    # a constant's table.
    for sure in ('game.tooltips.approach_cp', 'shell.play', '0x0e6cfcde', '0x3dfa66f3'):
        if sure not in named:
            print('text_keys: the walk missed %s' % sure)
            return 1
    table = english_keys(argv[3])
    if not table:
        print('text_keys: %s holds no English text' % argv[3])
        return 1
    missing = sorted(k for k in named if key_hash(k) not in table)
    for key in missing:
        print('text_keys: "%s" (named in %s) has no English text' % (key, named[key]))
    print('text_keys: %d keys named, %d without English text' % (len(named), len(missing)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
