#!/usr/bin/env python3
"""Thumbnails per second: quarvel-render per process, the Python module in
one process, Dask with 2 and 4 worker processes, and a 65k-triangle colour +
depth frame against Mesa's OSMesa (llvmpipe) at equal threads.

Every variant runs once per round and the rounds interleave them, so the
ratios are taken round by round; the table prints medians. Run it with the
python of a venv that has the module (scripts/test-python makes one):

    build/python/venv/bin/python bench/thumbnails.py [--rounds 5] [--threads 4]

QUARVEL_RENDER names quarvel-render (default build/release/quarvel-render),
OSMESA_FRAME the yardstick (default build/release/bench/osmesa-frame),
QUARVEL_CORPUS_DIR the corpus (default ../shared/corpus).

pyrender is not packaged for Debian 12 (and cannot be downloaded here), so
the yardstick is the same frame through OSMesa directly: it is what
pyrender's OSMesa platform drives, without pyrender's Python scene code.
"""

import argparse
import os
import pathlib
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

import quarvel
from quarvel.batch import render_files

TOP = pathlib.Path(__file__).resolve().parents[1]
SIZE = 256
SMALL_BYTES = 200_000       # "small" corpus files


def corpus_files():
    folder = pathlib.Path(os.environ.get("QUARVEL_CORPUS_DIR") or next(
        (p for p in (TOP.parent / "shared" / "corpus", TOP.parent.parent / "shared" / "corpus") if p.is_dir()),
        TOP / "assets"))
    patterns = ["*.3ds", "*.3DS", "*.asc", "*.stl", "*.ply", "*.obj", "*.off", "*.glb"]
    files = sorted(str(f) for p in patterns for f in folder.rglob(p) if f.is_file())
    good = []
    for f in files:
        try:
            quarvel.load(f)
            good.append(f)
        except quarvel.ReadError:
            pass
    return good


def sphere_65k():
    rings, segments = 128, 256
    th, ph = np.meshgrid(np.linspace(0, np.pi, rings + 1), np.linspace(0, 2 * np.pi, segments, endpoint=False),
                         indexing="ij")
    r = 1 + 0.1 * np.sin(5 * ph) * np.sin(4 * th)
    v = np.stack([r * np.sin(th) * np.cos(ph), r * np.cos(th), r * np.sin(th) * np.sin(ph)], -1).reshape(-1, 3)
    i, j = np.meshgrid(np.arange(rings), np.arange(segments), indexing="ij")
    a, b = i * segments + j, i * segments + (j + 1) % segments
    faces = np.concatenate([np.stack([a, a + segments, b], -1).reshape(-1, 3),
                            np.stack([b, a + segments, b + segments], -1).reshape(-1, 3)])
    return v.astype(np.float32), faces.astype(np.int32)


def median(xs):
    return statistics.median(xs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=4, help="threads of every renderer and of llvmpipe")
    parser.add_argument("--files", type=int, default=200, help="files of the Dask batch")
    parser.add_argument("--frames", type=int, default=20, help="frames of the 65k-triangle comparison per round")
    args = parser.parse_args()
    tool = os.environ.get("QUARVEL_RENDER") or str(TOP / "build" / "release" / "quarvel-render")
    osmesa = os.environ.get("OSMESA_FRAME") or str(TOP / "build" / "release" / "bench" / "osmesa-frame")
    files = corpus_files()
    small = [f for f in files if os.path.getsize(f) <= SMALL_BYTES]
    batch = (files * (args.files // max(len(files), 1) + 1))[: args.files]
    print(f"corpus: {len(files)} files ({len(small)} small); batch of {len(batch)}; threads {args.threads}")

    work = pathlib.Path(tempfile.mkdtemp(prefix="quarvel-bench-"))
    vertices, faces = sphere_65k()
    mesh = work / "mesh.bin"
    with open(mesh, "wb") as f:
        f.write(struct.pack("<I", len(faces)))
        f.write(vertices[faces].astype("<f4").tobytes())
    sphere = quarvel.Object(vertices, faces)
    print(f"frame mesh: {sphere.face_count} triangles, {sphere.vertex_count} vertices at 512x512")

    from distributed import Client, LocalCluster

    clusters = {}
    for n in (2, 4):
        cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None)
        clusters[n] = (cluster, Client(cluster))
    request = dict(width=SIZE, height=SIZE, fit=True, transparent=True, turn=(27, 90, 18))
    for n, (_, client) in clusters.items():      # each worker makes its renderer before the timing
        render_files(batch[: 2 * n], str(work / "warm_{name}.png"), client=client, threads=1, **request)

    renderer = quarvel.Renderer(args.threads)
    rows = {k: [] for k in ("cli", "python", "one", "dask2", "dask4", "quarvel65k", "osmesa65k")}
    env = dict(os.environ, LP_NUM_THREADS=str(args.threads))
    for round_ in range(args.rounds):
        # quarvel-render, one process per file.
        t0 = time.perf_counter()
        for f in small:
            subprocess.run([tool, "--quiet", "--threads", str(args.threads), "--size", str(SIZE), "--fit",
                            "--transparent", "--turn", "27,90,18", "--out", str(work / "cli.png"), "--object", f],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows["cli"].append(len(small) / (time.perf_counter() - t0))
        # The module in this process: load, draw, save.
        t0 = time.perf_counter()
        for f in small:
            renderer.render(quarvel.load(f), SIZE, SIZE, fit=True, transparent=True, turn=(27, 90, 18)).save(
                str(work / "py.png"))
        rows["python"].append(len(small) / (time.perf_counter() - t0))
        # The batch: one process (one thread) against 2 and 4 worker processes (one thread each).
        t0 = time.perf_counter()
        render_files(batch, str(work / "one_{name}.png"), threads=1, **request)
        rows["one"].append(len(batch) / (time.perf_counter() - t0))
        for n, (_, client) in clusters.items():
            t0 = time.perf_counter()
            render_files(batch, str(work / f"d{n}_{{name}}.png"), client=client, threads=1, **request)
            rows[f"dask{n}"].append(len(batch) / (time.perf_counter() - t0))
        # 65k triangles, colour + depth at 512 x 512, equal threads.
        ms = []
        for k in range(args.frames):
            t0 = time.perf_counter()
            p = renderer.render(sphere, 512, 512, model=2, fit=True, turn=(k, 20, 0), depth=True)
            p.color, p.depth
            ms.append((time.perf_counter() - t0) * 1e3)
        rows["quarvel65k"].append(1e3 / median(ms))
        out = subprocess.run([osmesa, str(mesh), "512", "512", str(args.frames)], env=env, capture_output=True,
                             text=True, check=True).stdout
        rows["osmesa65k"].append(1e3 / float(out.split("median_ms=")[1].split()[0]))
        print(f"round {round_ + 1}: " + ", ".join(f"{k} {v[-1]:.1f}/s" for k, v in rows.items()), flush=True)
    print(out.strip())
    for _, (cluster, client) in clusters.items():
        client.close()
        cluster.close()

    def ratio(a, b):
        return median([x / y for x, y in zip(rows[a], rows[b])])

    print()
    print("| what | median per second | ratio (median of the rounds' ratios) |")
    print("|---|---|---|")
    print(f"| quarvel-render per process, {len(small)} small files, 256x256 | {median(rows['cli']):.1f} files | 1 |")
    print(f"| Python in-process, same files | {median(rows['python']):.1f} files | "
          f"{ratio('python', 'cli'):.2f}x the CLI (goal 3x) |")
    print(f"| one process, {len(batch)} files, 1 thread | {median(rows['one']):.1f} files | 1 |")
    print(f"| Dask, 2 worker processes | {median(rows['dask2']):.1f} files | {ratio('dask2', 'one'):.2f}x one process |")
    print(f"| Dask, 4 worker processes | {median(rows['dask4']):.1f} files | "
          f"{ratio('dask4', 'one'):.2f}x one process (goal 3x) |")
    print(f"| OSMesa llvmpipe, 65k triangles, 512x512 colour + depth, {args.threads} threads | "
          f"{median(rows['osmesa65k']):.1f} frames | 1 |")
    print(f"| quarvel, same, {args.threads} threads | {median(rows['quarvel65k']):.1f} frames | "
          f"{ratio('quarvel65k', 'osmesa65k'):.2f}x OSMesa (goal 5x) |")


if __name__ == "__main__":
    sys.exit(main())
