"""Bad arrays, requests and files through every entry point: exceptions with reasons, never a crash."""

import os

import numpy as np
import pytest

import quarvel
from conftest import ASSETS

TRI_V = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]], np.float64)
TRI_F = np.array([[0, 1, 2]], np.int32)


@pytest.mark.parametrize("vertices,faces,says", [
    (np.zeros((0, 3)), TRI_F, "no vertices"),
    (TRI_V, np.zeros((0, 3), np.int32), "no faces"),
    (np.zeros((3, 2)), TRI_F, r"shape \(N, 3\)"),
    (np.zeros(9), TRI_F, r"shape \(N, 3\)"),
    (TRI_V, np.array([0, 1, 2]), r"shape \(F, 3\)"),
    (TRI_V, TRI_F.astype(np.float64), "integers"),
    (TRI_V.astype(str), TRI_F, "numbers"),
    (np.array([[0, 0, 0], [1, np.nan, 0], [0, 1, 0]]), TRI_F, "NaN"),
    (np.array([[0, 0, 0], [1, 0, -np.inf], [0, 1, 0]]), TRI_F, "infinite"),
    (np.array([[0, 0, 0], [1e300, 0, 0], [0, 1, 0]]), TRI_F, "float range"),
    (TRI_V, np.array([[0, 1, 3]]), "names vertex 3 of 3"),
    (TRI_V, np.array([[0, -1, 2]]), "names vertex -1"),
    (TRI_V, np.array([[0, 1, 2**63 + 5]], np.uint64), "names vertex -1"),
    ("not an array", TRI_F, "numbers|array"),
])
def test_bad_arrays_raise_value_error_with_the_reason(vertices, faces, says):
    with pytest.raises(ValueError, match=says):
        quarvel.Object(vertices, faces)


def test_strided_and_narrow_arrays_are_taken():
    wide = np.zeros((3, 6), np.float32)
    wide[:, ::2] = TRI_V
    obj = quarvel.Object(wide[:, ::2], np.asfortranarray(TRI_F.astype(np.int64)))
    assert (obj.vertex_count, obj.face_count) == (3, 1)
    assert obj.bounds == ((0, 0, 0), (1, 1, 0))


@pytest.mark.parametrize("options,says", [
    (dict(uv=np.zeros((2, 2))), "uv"),
    (dict(uv=np.full((1, 3, 2), np.nan)), "texture coordinate"),
    (dict(colors=np.zeros((2, 3), np.uint8)), "colors"),
    (dict(colors=np.full((3, 3), 2.0)), "0..1"),
    (dict(colors=np.zeros((3, 3), np.int16)), "uint8"),
    (dict(texture=np.zeros((4, 4), np.uint8)), "texture"),
    (dict(texture=np.zeros((4, 4, 3), np.float32)), "uint8"),
    (dict(texture=np.zeros((0, 4, 3), np.uint8)), "texels"),
])
def test_bad_looks_raise_value_error(options, says):
    with pytest.raises(ValueError, match=says):
        quarvel.Object(TRI_V, TRI_F, **options)


def test_a_look_from_arrays_is_drawn_by_model_21():
    texture = np.zeros((8, 8, 3), np.uint8)
    texture[:, :4] = (255, 0, 0)
    texture[:, 4:] = (0, 0, 255)
    uv = np.array([[[0.1, 0.1], [0.9, 0.1], [0.1, 0.9]]])
    obj = quarvel.Object(TRI_V, TRI_F, uv=uv, colors=np.ones((3, 3)), texture=texture)
    picture = quarvel.Renderer(2).render(obj, 64, 64, model=21, fit=True, transparent=True)
    drawn = picture.color[picture.color[:, :, 3] > 0]
    assert len(drawn) > 100
    assert drawn[:, 0].max() > 200 and drawn[:, 2].max() > 200       # both halves of the texture show


@pytest.mark.parametrize("options,says", [
    (dict(width=3), "4x2"),
    (dict(height=9000), "8192"),
    (dict(model=22), "drawing model"),
    (dict(model=-1), "drawing model"),
    (dict(frames=-1), "frames"),
    (dict(turn=(1, 2)), "turn"),
    (dict(turn=(-1, 0, 0)), "turn"),
    (dict(background=(256, 0, 0)), "background"),
    (dict(camera="front"), "camera"),
    (dict(camera=quarvel.Camera.orbit(0, 0, fov=180)), "field of view"),
    (dict(camera=quarvel.Camera.look_at((1, 2, 3), (1, 2, 3))), "same"),
    (dict(camera=quarvel.Camera.orbit(0, 0, up="sideways")), "up axis"),
    (dict(camera=quarvel.Camera.pinhole(np.eye(3), np.diag([1.0, 1, 0, 1]))), "singular"),
    (dict(camera=quarvel.Camera.pinhole(np.eye(3), np.eye(4))), "behind the camera"),
    (dict(antialias=0), "antialias"),
    (dict(antialias=5), "antialias"),
    (dict(width=4000, antialias=3), "antialias"),
    (dict(up="up"), "up axis"),
    (dict(point_size=float("nan")), "point_size"),
    (dict(point_size=65), "point_size"),
    (dict(classic_turn=(1, 2)), "classic_turn"),
    (dict(classic_turn=(0.5, 0, 0)), "classic_turn"),
    (dict(turntable=-1), "turntable"),
    (dict(turntable=4, turntable_frame=4), "frame"),
    (dict(turntable=3601), "turntable"),
])
def test_bad_requests_raise_value_error(options, says):
    renderer = quarvel.Renderer(2)
    with pytest.raises(ValueError, match=says):
        renderer.render(quarvel.Object(TRI_V, TRI_F), **options)
    assert renderer.render(quarvel.Object(TRI_V, TRI_F), 8, 8).color.shape == (8, 8, 4)


def test_bad_cameras_and_renderers_raise():
    with pytest.raises(ValueError, match="K"):
        quarvel.Camera.pinhole(np.ones((3, 3)), np.eye(4))
    with pytest.raises(ValueError, match="world_to_camera"):
        quarvel.Camera.pinhole(np.eye(3), np.eye(3))
    with pytest.raises(ValueError, match="threads"):
        quarvel.Renderer(0)
    with pytest.raises(ValueError, match="threads"):
        quarvel.Renderer(65)


def test_random_bad_arrays_never_crash():
    # A fixed seed: a failing case is printed as its literal input.
    rng = np.random.default_rng(20270104)
    renderer = quarvel.Renderer(2)
    specials = np.array([np.nan, np.inf, -np.inf, 1e39, -1e39, 0.0, 1e-45, 3e38])
    for case in range(400):
        n = int(rng.integers(0, 6))
        shape = tuple(int(rng.integers(0, 5)) for _ in range(int(rng.integers(1, 4))))
        dtype = rng.choice([np.float32, np.float64, np.int32, np.int64, np.uint8, np.float16, np.bool_])
        vertices = rng.normal(size=shape if rng.random() < 0.3 else (n, 3)).astype(dtype)
        if vertices.size and rng.random() < 0.3:
            with np.errstate(invalid="ignore", over="ignore"):
                vertices.flat[int(rng.integers(vertices.size))] = rng.choice(specials).astype(vertices.dtype)
        fshape = (int(rng.integers(0, 4)), 3) if rng.random() < 0.8 else (int(rng.integers(0, 4)),)
        faces = rng.integers(-3, max(n, 1) + 3, size=fshape).astype(rng.choice([np.int32, np.int64, np.uint32, np.uint64, np.float64]))
        if rng.random() < 0.3:
            vertices = vertices[::-1]
        try:
            obj = quarvel.Object(vertices, faces)
        except ValueError as e:
            assert str(e), (case, vertices, faces)
            continue
        picture = renderer.render(obj, 16, 12, model=int(rng.integers(0, quarvel.MODEL_COUNT)), fit=True,
                                  depth=True, ids=True)
        assert picture.color.shape == (12, 16, 4), (case, vertices, faces)
        assert ((picture.ids >= -1) & (picture.ids < obj.face_count)).all(), (case, vertices, faces)


def test_bad_files_raise_read_error_with_the_file_and_reason(tmp_path):
    cases = {
        "missing.3ds": None,
        "empty.obj": b"",
        "garbage.3ds": b"MM" + os.urandom(64),
        "lying.ply": b"ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\nproperty float x\n"
                     b"property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                     b"end_header\n" + b"\0" * 32,
        "short.stl": b"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n",
        "folder.obj": "dir",
    }
    truncated = (ASSETS / "teapot.3ds").read_bytes()
    cases["truncated.3ds"] = truncated[: len(truncated) // 2]
    for name, data in cases.items():
        path = tmp_path / name
        if data == "dir":
            path.mkdir()
        elif data is not None:
            path.write_bytes(data)
        with pytest.raises(quarvel.ReadError) as raised:
            quarvel.load(path)
        assert str(path) in str(raised.value) and "read error" in str(raised.value), name
