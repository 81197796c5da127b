"""Batches in this process and over a Dask cluster of two worker processes."""

import numpy as np
import pytest

import quarvel
from conftest import ASSETS
from quarvel.batch import render_files

REQUEST = dict(width=64, height=48, model=15, fit=True, transparent=True, turn=(27, 90, 18))


def files_with_a_broken_one(tmp_path, corpus, foreign_corpus):
    broken = tmp_path / "broken.3ds"
    broken.write_bytes(b"MM\x10\x00\x00\x00broken")
    good = [str(p) for p in corpus[:6] + foreign_corpus[:4]]
    return good[:5] + [str(broken)] + good[5:], str(broken)


def test_in_process_batch_writes_by_pattern_and_names_the_broken_file(tmp_path):
    broken = tmp_path / "broken.3ds"
    broken.write_bytes(b"MM\x10\x00\x00\x00broken")
    paths = [str(ASSETS / "teapot.3ds"), str(broken), str(ASSETS / "knot.3ds")]
    results = render_files(paths, str(tmp_path / "{name}_{frame}.png"), turntable=3, **REQUEST)
    assert [r.path for r in results] == paths
    assert [r.ok for r in results] == [True, False, True]
    assert str(broken) in results[1].error and "read error" in results[1].error
    assert results[0].outputs == [str(tmp_path / f"teapot_{k}.png") for k in range(3)]
    for r in (results[0], results[2]):
        for out in r.outputs:
            assert open(out, "rb").read(8) == b"\x89PNG\r\n\x1a\n"
    arrays = render_files(paths[:1], depth=True, ids=True, **REQUEST)[0].outputs[0]
    assert arrays["color"].shape == (48, 64, 4) and arrays["depth"].shape == (48, 64)
    with pytest.raises(ValueError, match="name"):
        render_files(paths, str(tmp_path / "one.png"))


def test_dask_batch_on_two_worker_processes(tmp_path, corpus, foreign_corpus):
    distributed = pytest.importorskip("distributed")
    paths, broken = files_with_a_broken_one(tmp_path, corpus, foreign_corpus)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        results = render_files(paths, str(tmp_path / "{name}.png"), client=client, threads=2, **REQUEST)
        gathered = render_files(paths[:3], client=client, threads=2, depth=True, **REQUEST)
        # Each worker process drew with its own renderer: both took part.
        pids = set(client.run(lambda: __import__("os").getpid()).values())
        assert len(pids) == 2
    assert [r.path for r in results] == paths
    failed = [r for r in results if not r.ok]
    # The broken file is named with its reason; corpus files the program itself refuses may fail too.
    assert broken in [r.path for r in failed]
    assert all(r.error and r.path in r.error for r in failed)
    in_process = render_files(paths, str(tmp_path / "local_{name}.png"), **REQUEST)
    # The import child's time limits can refuse a file on a loaded machine in
    # one run and not the other; every file drawn in both is the same.
    for remote, local in zip(results, in_process):
        if remote.ok and local.ok:
            assert open(remote.outputs[0], "rb").read() == open(local.outputs[0], "rb").read(), remote.path
    assert not in_process[paths.index(broken)].ok
    assert sum(r.ok for r in results) >= len(paths) - 3, [(r.path, r.error) for r in failed]
    local = render_files(paths[:3], depth=True, **REQUEST)
    for remote, mine in zip(gathered, local):
        if remote.ok:
            assert np.array_equal(remote.outputs[0]["color"], mine.outputs[0]["color"])
            assert np.array_equal(remote.outputs[0]["depth"], mine.outputs[0]["depth"])
