"""Many files to pictures, in this process or over a Dask cluster.

    from dask.distributed import Client
    from quarvel.batch import render_files

    client = Client("tcp://scheduler:8786")            # or LocalCluster(), or None
    results = render_files(paths, "thumbs/{name}.png", client=client,
                           width=256, height=256, fit=True, transparent=True)
    for r in results:
        if not r.ok:
            print(r.path, r.error)

Each worker process keeps one renderer for all its files. A file that
cannot be read or drawn gives its reason in its result and the batch goes
on. With out_pattern None the pictures come back as arrays.
"""

import os
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence

import quarvel

__all__ = ["Result", "render_files", "render_file"]


@dataclass
class Result:
    """One file's outcome: the files written (or, without an out_pattern,
    the arrays: dicts with 'color' and, when asked, 'depth' and 'ids', one
    per frame), or the reason it failed."""

    path: str
    ok: bool
    error: Optional[str] = None
    outputs: List[Any] = field(default_factory=list)


def _stem(path):
    name = os.path.basename(path)
    dot = name.rfind(".")
    return name[:dot] if dot > 0 else name


def _expand(pattern, stem, frame, frames):
    width = len(str(max(frames - 1, 0)))
    return pattern.replace("{name}", stem).replace("{frame}", str(frame).zfill(width))


def _turntable_step(k, frames):
    # quarvel-render's turntable: round(256 k / N), halves up.
    return (256 * k * 2 + frames) // (2 * frames)


_RENDERERS: Dict[Any, "quarvel.Renderer"] = {}


def _renderer(threads):
    # One renderer per process and thread count, kept for every later file:
    # its pool and buffers are made once.
    renderer = _RENDERERS.get(threads)
    if renderer is None:
        renderer = _RENDERERS[threads] = quarvel.Renderer(threads)
    return renderer


def render_file(path, out_pattern=None, threads=None, turntable=0, **request):
    """Draws one file (the task each worker runs); never raises for the file's
    own faults: they come back in the Result."""
    path = os.fspath(path)
    try:
        obj = quarvel.load(path)
        renderer = _renderer(threads)
        frames = max(int(turntable), 1)
        base_turn = list(request.pop("turn", (0, 0, 0)))
        outputs = []
        for k in range(frames):
            turn = base_turn[:]
            if turntable:
                turn[0] += _turntable_step(k, frames)
            picture = renderer.render(obj, turn=tuple(turn), **request)
            if out_pattern is None:
                item = {"color": picture.color.copy()}
                if picture.depth is not None:
                    item["depth"] = picture.depth.copy()
                if picture.ids is not None:
                    item["ids"] = picture.ids.copy()
                outputs.append(item)
            else:
                name = _expand(out_pattern, _stem(path), k, frames)
                picture.save(name)
                outputs.append(name)
        return Result(path, True, None, outputs)
    except (quarvel.ReadError, ValueError, OSError) as e:
        return Result(path, False, str(e), [])


def render_files(paths: Sequence[str], out_pattern: Optional[str] = None, client=None, progress: bool = False,
                 threads: Optional[int] = None, turntable: int = 0, **request) -> List[Result]:
    """Maps files to pictures; returns one Result per path, in order.

    out_pattern: the file each picture is written to, {name} the file's stem
    and {frame} the turntable frame (.png, .webp or .ppm); None gathers the
    arrays back. client: a dask.distributed Client (its workers each keep
    one renderer), or None to draw in this process. progress: show Dask's
    progress bar (the dashboard shows the tasks either way). threads: the
    renderer's threads in each process (None: the cores divided among the
    cluster's workers, or all of them in this process). turntable: N
    pictures over one turn about the vertical axis, as quarvel-render's
    --turntable. The other keywords go to Renderer.render (width, height,
    model, camera, turn, fit, background, transparent, depth, ids, seed).
    """
    paths = [os.fspath(p) for p in paths]
    if out_pattern is not None:
        if len(paths) > 1 and "{name}" not in out_pattern:
            raise ValueError("several files need an out_pattern with {name}, not " + repr(out_pattern))
        if turntable and "{frame}" not in out_pattern:
            raise ValueError("a turntable needs {frame} in out_pattern, not " + repr(out_pattern))
    if client is None:
        return [render_file(p, out_pattern, threads, turntable, **dict(request)) for p in paths]
    if threads is None:
        # The workers of one machine share its cores.
        workers = client.scheduler_info().get("workers", {})
        hosts: Dict[str, int] = {}
        for w in workers.values():
            hosts[w.get("host", "")] = hosts.get(w.get("host", ""), 0) + 1
        threads = max(1, (os.cpu_count() or 1) // max(hosts.values())) if hosts else None
    futures = client.map(render_file, paths, out_pattern=out_pattern, threads=threads, turntable=turntable,
                         pure=False, **request)
    if progress:
        from dask.distributed import progress as show_progress

        show_progress(futures)
    return client.gather(futures)
