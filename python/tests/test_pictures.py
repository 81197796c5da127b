"""Pictures from Python are quarvel-render's, bit for bit."""

import numpy as np
import pytest

import quarvel
from conftest import ASSETS, run_tool


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255"
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: w * h * 3], np.uint8).reshape(h, w, 3)


# file, drawing model, size, turn, frames, fit, background, transparent
CASES = [
    ("teapot.3ds", 0, (96, 64), (27, 90, 18), 1, True, None, True),
    ("teapot.3ds", 2, (256, 256), (27, 90, 18), 1, True, None, True),
    ("teapot.3ds", 4, (61, 45), (5, 0, 200), 3, False, None, False),
    ("knot.3ds", 7, (130, 90), (40, 10, 0), 1, True, (51, 102, 153), False),
    ("knot.3ds", 10, (64, 64), (0, 64, 0), 2, True, None, True),
    ("torus.3ds", 13, (100, 70), (3, 3, 3), 1, True, None, True),
    ("torus.3ds", 14, (80, 80), (0, 0, 0), 1, True, (255, 255, 255), False),
    ("sphere.asc", 15, (120, 100), (10, 20, 30), 1, True, None, True),
    ("pair.3ds", 17, (90, 90), (200, 30, 1), 1, True, None, True),
    ("teapot.3ds", 19, (101, 77), (27, 90, 18), 1, True, None, True),
    ("teapot.3ds", 20, (96, 96), (70, 20, 5), 1, True, None, False),
    ("knot.3ds", 8, (96, 96), (70, 20, 5), 1, True, None, True),
]


@pytest.fixture(scope="module")
def renderer():
    # One renderer for the whole table: what one picture leaves must not show in the next.
    return quarvel.Renderer(4)


@pytest.mark.parametrize("name,model,size,turn,frames,fit,background,transparent", CASES)
def test_picture_equals_the_tools(tmp_path, render_tool, renderer, name, model, size, turn, frames, fit,
                                  background, transparent):
    obj = quarvel.load(ASSETS / name)
    picture = renderer.render(obj, size[0], size[1], model=model, turn=turn, frames=frames, fit=fit,
                              background=background, transparent=transparent)
    ours = tmp_path / "ours.png"
    picture.save(str(ours))
    args = ["--object", ASSETS / name, "--size", f"{size[0]}x{size[1]}", "--model", model,
            "--turn", ",".join(map(str, turn)), "--frames", frames]
    if fit:
        args.append("--fit")
    if background:
        args += ["--background", "%02x%02x%02x" % background]
    if transparent:
        args.append("--transparent")
    theirs = tmp_path / "theirs.png"
    done = run_tool(render_tool, *args, "--out", theirs)
    assert done.returncode == 0, done.stderr
    assert ours.read_bytes() == theirs.read_bytes()
    if not transparent:
        ppm = tmp_path / "theirs.ppm"
        assert run_tool(render_tool, *args, "--out", ppm).returncode == 0
        assert np.array_equal(picture.color[:, :, :3], read_ppm(ppm))
        assert (picture.color[:, :, 3] == 255).all()


def test_pictures_do_not_depend_on_threads():
    obj = quarvel.load(ASSETS / "knot.3ds")
    one, many = quarvel.Renderer(1), quarvel.Renderer(6)
    for model in (0, 5, 16, 20):
        a = one.render(obj, 128, 96, model=model, fit=True, depth=True, ids=True)
        b = many.render(obj, 128, 96, model=model, fit=True, depth=True, ids=True)
        assert np.array_equal(a.color, b.color), model
        assert np.array_equal(a.depth, b.depth) and np.array_equal(a.ids, b.ids), model


def test_arrays_are_views_of_the_picture():
    obj = quarvel.load(ASSETS / "teapot.3ds")
    picture = quarvel.Renderer(2).render(obj, 64, 48, fit=True, depth=True, ids=True)
    color, depth, ids = picture.color, picture.depth, picture.ids
    assert color.shape == (48, 64, 4) and color.dtype == np.uint8
    assert depth.shape == (48, 64) and depth.dtype == np.float32
    assert ids.shape == (48, 64) and ids.dtype == np.int32
    # Two reads see the same memory: nothing was copied.
    assert np.shares_memory(color, picture.color) and np.shares_memory(depth, picture.depth)
    del picture
    assert color.sum() > 0 and np.isfinite(depth).any()       # the arrays keep the picture alive
    plain = quarvel.Renderer(1).render(obj, 16, 16)
    assert plain.depth is None and plain.ids is None


def test_save_writes_webp_and_refuses_other_names(tmp_path):
    obj = quarvel.load(ASSETS / "teapot.3ds")
    picture = quarvel.Renderer(2).render(obj, 32, 32, fit=True, transparent=True)
    picture.save(str(tmp_path / "t.webp"))
    assert (tmp_path / "t.webp").read_bytes()[:4] == b"RIFF"
    with pytest.raises(ValueError, match="png"):
        picture.save(str(tmp_path / "t.bmp"))
    with pytest.raises(ValueError):
        picture.save(str(tmp_path / "no" / "such" / "folder" / "t.png"))
    assert not (tmp_path / "t.bmp").exists()


# A point cloud and a coloured square standing on +Z, for the options the
# program's own files do not show.
CLOUD_PLY = """ply
format ascii 1.0
element vertex 4
property float x
property float y
property float z
property uchar red
property uchar green
property uchar blue
end_header
-1 -1 0 255 0 0
1 -1 0 0 255 0
0 1 0 0 0 255
0 0 1 255 255 0
"""
SQUARE_OBJ = "v 0 0 0\nv 2 0 0\nv 2 0 1\nv 0 0 1\nv 1 1 2\nf 1 2 3 4\nf 1 2 5\nf 3 4 5\n"

# file, keyword arguments of render, the same as quarvel-render's options
OPTION_CASES = [
    ("teapot.3ds", dict(model=2, antialias=3, fit=True, turn=(27, 90, 18)), ["--antialias", 3, "--turn", "27,90,18"]),
    ("knot.3ds", dict(model=15, antialias=2, fit=True, transparent=True),
     ["--model", 15, "--antialias", 2, "--transparent"]),
    ("teapot.3ds", dict(model=21, antialias=4, fit=True, transparent=True, up="+Z"),
     ["--model", "colours", "--antialias", 4, "--transparent", "--up", "+Z"]),
    ("square.obj", dict(model=21, up="+Z", fit=True, transparent=True),
     ["--model", "colours", "--up", "+Z", "--transparent"]),
    ("square.obj", dict(model=7, up="-X", fit=True, turn=(10, 20, 30)), ["--model", 7, "--up", "-X", "--turn", "10,20,30"]),
    ("square.obj", dict(model=21, antialias=2, fit=True, camera=quarvel.Camera.orbit(30, 20)),
     ["--model", "colours", "--antialias", 2, "--azimuth", 30, "--elevation", 20]),
    ("cloud.ply", dict(model=21, point_size=6, fit=True, transparent=True),
     ["--model", "colours", "--point-size", 6, "--transparent"]),
    ("cloud.ply", dict(model=21, point_size=2.5, antialias=2, fit=True),
     ["--model", "colours", "--point-size", 2.5, "--antialias", 2]),
    # The thumbnailer's line: 3DS objects keep their classic turn, the others orbit.
    ("teapot.3ds", dict(model=21, antialias=2, fit=True, transparent=True, classic_turn=(27, 90, 18),
                        camera=quarvel.Camera.orbit(30, 20)),
     ["--model", "colours", "--antialias", 2, "--transparent", "--classic-turn", "27,90,18", "--azimuth", 30,
      "--elevation", 20]),
    ("square.obj", dict(model=21, antialias=2, fit=True, transparent=True, classic_turn=(27, 90, 18),
                        camera=quarvel.Camera.orbit(30, 20)),
     ["--model", "colours", "--antialias", 2, "--transparent", "--classic-turn", "27,90,18", "--azimuth", 30,
      "--elevation", 20]),
]


@pytest.fixture(scope="module")
def option_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("objects")
    (folder / "cloud.ply").write_text(CLOUD_PLY)
    (folder / "square.obj").write_text(SQUARE_OBJ)
    return {name: (folder / name if (folder / name).exists() else ASSETS / name)
            for name in ("cloud.ply", "square.obj", "teapot.3ds", "knot.3ds")}


@pytest.mark.parametrize("name,kwargs,options", OPTION_CASES)
def test_picture_options_equal_the_tools(tmp_path, render_tool, renderer, option_files, name, kwargs, options):
    path = option_files[name]
    picture = renderer.render(quarvel.load(path), 72, 56, **kwargs)
    ours = tmp_path / "ours.png"
    picture.save(str(ours))
    theirs = tmp_path / "theirs.png"
    done = run_tool(render_tool, "--object", path, "--size", "72x56", "--fit", *options, "--out", theirs)
    assert done.returncode == 0, done.stderr
    assert ours.read_bytes() == theirs.read_bytes()


def test_turntable_frames_equal_the_tools(tmp_path, render_tool, renderer, option_files):
    for name in ("square.obj", "teapot.3ds"):
        path = option_files[name]
        pattern = tmp_path / (path.stem + "_{frame}.png")
        done = run_tool(render_tool, "--object", path, "--size", "48x40", "--fit", "--model", "colours",
                        "--classic-turn", "5,60,0", "--turntable", 3, "--out", pattern)
        assert done.returncode == 0, done.stderr
        obj = quarvel.load(path)
        for k in range(3):
            ours = tmp_path / "ours.png"
            renderer.render(obj, 48, 40, model=21, fit=True, classic_turn=(5, 60, 0), turntable=3,
                            turntable_frame=k).save(str(ours))
            assert ours.read_bytes() == (tmp_path / f"{path.stem}_{k}.png").read_bytes(), (name, k)

