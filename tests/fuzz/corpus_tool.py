#!/usr/bin/env python3
"""Reshapes a small ffmpeg-made AVI into the other layouts the fuzz corpus needs.

corpus_tool.py MODE IN OUT, MODE one of:
  compact   drop the JUNK chunks (the reserved room for indexes), so that mutations hit structure
  no-index  compact, and drop idx1 too: a file that must be read by scanning movi
  odml      compact, plus an OpenDML indx super index in every strl and one ix## standard index
            per stream at the end of movi, built from idx1 (which stays)
  rec       compact, with every video chunk and the audio chunks after it grouped in "rec " lists
"""
import struct
import sys


class Node:
    def __init__(self, cid, list_type=None, payload=b"", children=None):
        self.cid, self.list_type, self.payload = cid, list_type, payload
        self.children = children or []

    def serialize(self):
        if self.list_type is None:
            body = self.payload
        else:
            body = self.list_type + b"".join(c.serialize() for c in self.children)
        pad = b"\0" if len(body) & 1 else b""
        return self.cid + struct.pack("<I", len(body)) + body + pad


def parse(data, begin, end):
    nodes = []
    while begin + 8 <= end:
        cid = data[begin:begin + 4]
        size = struct.unpack_from("<I", data, begin + 4)[0]
        body = data[begin + 8:begin + 8 + size]
        if cid in (b"RIFF", b"LIST"):
            nodes.append(Node(cid, body[:4], children=parse(data, begin + 12, begin + 8 + size)))
        else:
            nodes.append(Node(cid, payload=body))
        begin += 8 + size + (size & 1)
    return nodes


def find(nodes, list_type):
    return [n for n in nodes if n.list_type == list_type]


def drop_junk(nodes):
    kept = [n for n in nodes if n.cid != b"JUNK"]
    for n in kept:
        n.children = drop_junk(n.children)
    return kept


def movi_offsets(riff):
    """Absolute offsets of each movi child's header, in order, for the serialized file."""
    offset = 12
    for n in riff.children:
        if n.list_type == b"movi":
            at = offset + 12
            out = []
            for c in n.children:
                out.append(at)
                at += len(c.serialize())
            return offset, out
        offset += len(n.serialize())
    raise SystemExit("no movi")


def odml(riff):
    hdrl = find(riff.children, b"hdrl")[0]
    strls = find(hdrl.children, b"strl")
    movi = find(riff.children, b"movi")[0]
    idx1 = [n for n in riff.children if n.cid == b"idx1"][0]
    entries = [struct.unpack_from("<4sIII", idx1.payload, i) for i in range(0, len(idx1.payload), 16)]
    # A placeholder indx per stream first, so that movi lands where it will stay.
    for strl in strls:
        strl.children.append(Node(b"indx", payload=bytes(24 + 16)))
    movi_list_at, _ = movi_offsets(riff)
    movi_fourcc = movi_list_at + 8
    streams = []
    for k in range(len(strls)):
        chunk_id = None
        rows = []
        for ckid, flags, off, length in entries:
            if ckid[:2] != b"%02d" % k or ckid[2:] == b"ix":
                continue
            chunk_id = ckid
            rows.append((movi_fourcc + off + 8, length, flags & 0x10))
        streams.append((chunk_id, rows))
    base = movi_list_at  # qwBaseOffset: the movi list, as writers commonly choose
    ix_at = movi_list_at + len(movi.serialize())
    for k, (chunk_id, rows) in enumerate(streams):
        body = struct.pack("<HBBI4sQI", 2, 0, 1, len(rows), chunk_id, base, 0)
        for payload_at, length, key in rows:
            body += struct.pack("<II", payload_at - base, length | (0 if key else 0x80000000))
        ix = Node(b"ix%02d" % k, payload=body)
        movi.children.append(ix)
        indx = struct.pack("<HBBI4sIII", 4, 0, 0, 1, chunk_id, 0, 0, 0)
        indx += struct.pack("<QII", ix_at, len(ix.serialize()), len(rows))
        strls[k].children[-1].payload = indx
        ix_at += len(ix.serialize())


def rec(riff):
    movi = find(riff.children, b"movi")[0]
    grouped, current = [], None
    for c in movi.children:
        if c.cid[2:] in (b"dc", b"db"):
            current = Node(b"LIST", b"rec ", children=[c])
            grouped.append(current)
        elif current is not None:
            current.children.append(c)
        else:
            grouped.append(c)
    movi.children = grouped
    # idx1 offsets point into the old layout; a file with rec lists is read by scanning.
    riff.children = [n for n in riff.children if n.cid != b"idx1"]


def main():
    mode, src, dst = sys.argv[1:4]
    data = open(src, "rb").read()
    top = drop_junk(parse(data, 0, len(data)))
    riff = top[0]
    if mode == "no-index":
        riff.children = [n for n in riff.children if n.cid != b"idx1"]
    elif mode == "odml":
        odml(riff)
    elif mode == "rec":
        rec(riff)
    elif mode != "compact":
        raise SystemExit("unknown mode " + mode)
    open(dst, "wb").write(b"".join(n.serialize() for n in top))


main()
