#!/usr/bin/env python3
"""Test-only QB8 archive writer: builds archives (sound or deliberately damaged) from a JSON description.

usage: qb8_writer.py DESCRIPTION.json   (or "-" for standard input)
The file holds one description or a list of them; the archive base of each is printed, one a line.

Description keys (all optional except out and members):
  out            path of the archive to write
  prefix_file    bytes placed before the archive (an executable); prefix_hex: the same as hex
  align          pad the prefix with zeros to a multiple of this; extra_pad: zero bytes added after that
  decoy          put a 16-aligned false mark (first index offset past the end) before the real one
  members        [{name, text | hex | repeat: [hex, count], segments: [[length, "raw" | "zlib"(, "corrupt")], ...],
                   adlr, omit: ["info" | "segm" | "adlr"], info_size, name_units, segm_override:
                   [[flags, start, usize, ssize], ...], segm_tail_hex, chunk_order}]
  parts          [{members: [indices], zlib, flags, pre_chunk, usize_delta, size_override,
                   corrupt, next / next_part (an offset / a part's; also on the last part:
                   the chain goes on), data_hex}] (chain order; default one raw part with every member)
  part_order     the order the parts are stored in the file (indices into parts)
  first_offset   overrides the first index offset
  truncate       cut the whole file to this many bytes; patch: [[offset from the base, hex], ...]
"""
import json
import struct
import sys
import zlib

MARK = b"QB8\x0d\x0a\x20\x0a\x1a\x8b\x67\x01"


def chunk(tag, body):
    return tag.encode("ascii") + struct.pack("<Q", len(body)) + body


def member_bytes(m):
    if "text" in m:
        return m["text"].encode("utf-8")
    if "repeat" in m:
        return bytes.fromhex(m["repeat"][0]) * m["repeat"][1]
    return bytes.fromhex(m.get("hex", ""))


def main():
    path = sys.argv[1]
    descs = json.load(sys.stdin if path == "-" else open(path))
    for desc in descs if isinstance(descs, list) else [descs]:
        write(desc)


def write(desc):
    prefix = b""
    if "prefix_file" in desc:
        prefix = open(desc["prefix_file"], "rb").read()
    prefix += bytes.fromhex(desc.get("prefix_hex", ""))
    align = desc.get("align", 1)
    prefix += b"\0" * ((-len(prefix)) % align) + b"\0" * desc.get("extra_pad", 0)
    if desc.get("decoy"):
        prefix += b"\0" * ((-len(prefix)) % 16)
        prefix += MARK + struct.pack("<Q", 0x7FFFFFFFFFFF) + b"\0" * 13
    base = len(prefix)

    body = bytearray(MARK + b"\0" * 8)
    members = desc["members"]
    segm_bodies = []
    for m in members:
        data = member_bytes(m)
        segs = m.get("segments", [[len(data), "raw"]])
        entries = b""
        at = 0
        for length, kind, *damage in segs:
            piece = data[at:at + length]
            at += length
            stored = zlib.compress(piece) if kind == "zlib" else piece
            if damage:  # "corrupt": the stored bytes after the zlib header are scrambled
                stored = stored[:2] + bytes(b ^ 0x55 for b in stored[2:])
            entries += struct.pack("<IQQQ", 1 if kind == "zlib" else 0, len(body), len(piece), len(stored))
            body += stored
        if "segm_override" in m:
            entries = b"".join(struct.pack("<IQQQ", *e) for e in m["segm_override"])
        entries += bytes.fromhex(m.get("segm_tail_hex", ""))
        segm_bodies.append(entries)

    def file_chunk(i):
        m = members[i]
        data = member_bytes(m)
        name = m["name"].encode("utf-16-le")
        units = m.get("name_units", len(name) // 2)
        size = m.get("info_size", len(data))
        chunks = {
            "info": chunk("info", struct.pack("<IQQH", 0, size, size, units) + name),
            "segm": chunk("segm", segm_bodies[i]),
            "adlr": chunk("adlr", struct.pack("<I", m.get("adlr", zlib.adler32(data)))),
        }
        order = m.get("chunk_order", ["info", "segm", "adlr"])
        return chunk("File", b"".join(chunks[c] for c in order if c not in m.get("omit", [])))

    parts = desc.get("parts", [{"members": list(range(len(members)))}])
    blobs = []
    for p in parts:
        index = chunk("Junk", b"ignored!") if p.get("pre_chunk") else b""
        index += b"".join(file_chunk(i) for i in p["members"])
        if "data_hex" in p:
            index = bytes.fromhex(p["data_hex"])
        blobs.append(index)

    order = desc.get("part_order", list(range(len(parts))))

    def has_next(i):  # a "next" on the last part makes the chain go on (to a damaged place)
        return i + 1 < len(parts) or "next" in parts[i] or "next_part" in parts[i]

    sizes = {}
    for i in order:
        p, data = parts[i], blobs[i]
        head = 1 + (16 if p.get("zlib") else 8)
        stored = zlib.compress(data) if p.get("zlib") else data
        sizes[i] = (stored, head + len(stored) + (8 if has_next(i) else 0))
    positions = {}
    at = len(body)
    for i in order:
        positions[i] = at
        at += sizes[i][1]
    for i in order:
        p = parts[i]
        stored = sizes[i][0]
        last = not has_next(i)
        flags = p.get("flags", (1 if p.get("zlib") else 0) | (0 if last else 0x80))
        if p.get("corrupt"):
            stored = stored[:2] + bytes(b ^ 0x55 for b in stored[2:])
        if p.get("zlib"):
            usize = len(blobs[i]) + p.get("usize_delta", 0)
            out = struct.pack("<BQQ", flags, p.get("size_override", len(stored)), usize)
        else:
            out = struct.pack("<BQ", flags, p.get("size_override", len(stored)))
        out += stored
        if not last:
            out += struct.pack("<Q", p["next"] if "next" in p else positions[parts[i].get("next_part", i + 1)])
        body += out
    body[11:19] = struct.pack("<Q", desc.get("first_offset", positions[0]))
    for off, hexbytes in desc.get("patch", []):
        patch = bytes.fromhex(hexbytes)
        body[off:off + len(patch)] = patch
    whole = prefix + bytes(body)
    if "truncate" in desc:
        whole = whole[:desc["truncate"]]
    open(desc["out"], "wb").write(whole)
    print(base)


if __name__ == "__main__":
    main()
