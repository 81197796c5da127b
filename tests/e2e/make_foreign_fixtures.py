#!/usr/bin/env python3
"""Writes three tori of different thickness, as OBJ (quads), binary STL and
GLB, so each door's picture tells its file from the others, for the
end-to-end run: make_foreign_fixtures.py DIR"""
import json
import math
import struct
import sys

RINGS, SIDES = 24, 12


def torus(thickness):
    points = []
    for r in range(RINGS):
        a = 2 * math.pi * r / RINGS
        for s in range(SIDES):
            b = 2 * math.pi * s / SIDES
            points.append(((3 + thickness * math.cos(b)) * math.cos(a), (3 + thickness * math.cos(b)) * math.sin(a), thickness * math.sin(b)))
    quads = []
    for r in range(RINGS):
        for s in range(SIDES):
            at = lambda rr, ss: (rr % RINGS) * SIDES + ss % SIDES
            quads.append((at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)))
    return points, quads


def main(folder):
    points, quads = torus(1.5)
    triangles = [t for q in quads for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]
    with open(f"{folder}/ring.obj", "w") as f:
        f.write("# torus of quads\n")
        for p in points:
            f.write("v %.6f %.6f %.6f\n" % p)
        for q in quads:
            f.write("f %d %d %d %d\n" % tuple(i + 1 for i in q))
    points, _ = torus(0.8)
    with open(f"{folder}/ring.stl", "wb") as f:
        f.write(b"solid header of a binary file".ljust(80, b"\0"))
        f.write(struct.pack("<I", len(triangles)))
        for t in triangles:
            f.write(struct.pack("<3f", 0, 0, 1))
            for i in t:
                f.write(struct.pack("<3f", *points[i]))
            f.write(b"\0\0")
    points, _ = torus(1.2)
    points = [struct.unpack("<3f", struct.pack("<3f", *p)) for p in points]
    blob = b"".join(struct.pack("<3f", *p) for p in points)
    indices = b"".join(struct.pack("<3H", *t) for t in triangles)
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(blob) + len(indices)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(blob)},
                        {"buffer": 0, "byteOffset": len(blob), "byteLength": len(indices)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(points), "type": "VEC3",
                       "min": [min(p[k] for p in points) for k in range(3)],
                       "max": [max(p[k] for p in points) for k in range(3)]},
                      {"bufferView": 1, "componentType": 5123, "count": 3 * len(triangles), "type": "SCALAR"}],
    }
    text = json.dumps(gltf).encode()
    text += b" " * (-len(text) % 4)
    binary = blob + indices
    binary += b"\0" * (-len(binary) % 4)
    with open(f"{folder}/ring.glb", "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(binary)))
        f.write(struct.pack("<I4s", len(text), b"JSON") + text)
        f.write(struct.pack("<I4s", len(binary), b"BIN\0") + binary)


if __name__ == "__main__":
    main(sys.argv[1])
