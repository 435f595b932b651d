#!/usr/bin/env python3
"""Decodes a record file written by the engine with Python's own zlib and compares it with
the payload the writer says it wrote.

Usage: check_record_file.py <record_sample program> <work folder>

Checks the framing: the file is whole 2,048-byte blocks; records are a 16-bit length,
most significant byte first, in 1..2,560, then one zlib stream inflating to at most 2,048
bytes; the records are packed back to back regardless of the blocks; after the last record
the rest of the file is zero filler.
"""

import os
import subprocess
import sys
import zlib

BLOCK = 2048
MAX_LENGTH = 2560
MAX_PAYLOAD = 2048


def fail(message):
    print("check_record_file: " + message, file=sys.stderr)
    sys.exit(1)


def decode(data):
    payload = bytearray()
    records = 0
    straddling = 0
    pos = 0
    while pos + 2 <= len(data):
        length = int.from_bytes(data[pos:pos + 2], "big", signed=True)
        if length == 0:
            break
        if not 0 < length <= MAX_LENGTH:
            fail("bad length %d at %d" % (length, pos))
        end = pos + 2 + length
        if end > len(data):
            fail("record at %d runs past the end" % pos)
        inflater = zlib.decompressobj()
        chunk = inflater.decompress(bytes(data[pos + 2:end]))
        if not inflater.eof or inflater.unused_data:
            fail("record at %d is not exactly one zlib stream" % pos)
        if len(chunk) > MAX_PAYLOAD:
            fail("record at %d holds %d payload bytes" % (pos, len(chunk)))
        if pos // BLOCK != (end - 1) // BLOCK:
            straddling += 1
        payload += chunk
        records += 1
        pos = end
    if any(data[pos:]):
        fail("non-zero bytes after the last record at %d" % pos)
    return bytes(payload), records, straddling


def main():
    if len(sys.argv) != 3:
        fail("usage: check_record_file.py <record_sample> <work folder>")
    program, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    record_path = os.path.join(folder, "sample.dat")
    plain_path = os.path.join(folder, "sample.raw")
    subprocess.run([program, record_path, plain_path], check=True)

    with open(record_path, "rb") as f:
        data = f.read()
    with open(plain_path, "rb") as f:
        expected = f.read()
    if len(data) == 0 or len(data) % BLOCK != 0:
        fail("file size %d is not whole blocks" % len(data))
    payload, records, straddling = decode(data)
    if payload != expected:
        fail("decoded payload (%d bytes) differs from the written one (%d bytes)" % (len(payload), len(expected)))
    if records < 10 or straddling == 0:
        fail("sample too small to show the framing: %d records, %d across blocks" % (records, straddling))
    print("check_record_file: %d records, %d across blocks, %d payload bytes" % (records, straddling, len(payload)))


if __name__ == "__main__":
    main()
