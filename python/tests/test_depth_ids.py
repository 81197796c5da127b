"""Depth and face ids against hand computation, and back-projection onto the faces."""

import numpy as np
import pytest

import quarvel


def plane(slope):
    # z = slope * x over [-1, 1]^2, split along y = x: face 0 below the diagonal.
    v = np.array([[-1, -1, -slope], [1, -1, slope], [1, 1, slope], [-1, 1, -slope]], np.float64)
    return quarvel.Object(v, np.array([[0, 1, 2], [0, 2, 3]], np.int32))


@pytest.mark.parametrize("slope", [0.0, 0.5, -0.8])
def test_plane_seen_by_a_pinhole_camera(slope):
    K = np.array([[50.0, 0, 31.5], [0, 50.0, 31.5], [0, 0, 1]])
    world_to_camera = np.eye(4)
    world_to_camera[2, 3] = 5       # the plane 5 units ahead
    picture = quarvel.Renderer(3).render(plane(slope), 64, 64, camera=quarvel.Camera.pinhole(K, world_to_camera),
                                         depth=True, ids=True)
    v, u = np.mgrid[0:64, 0:64]
    a, b = (u - 31.5) / 50, (v - 31.5) / 50
    Z = 5 / (1 - slope * a)         # the ray (a, b, 1) meets z - 5 = slope x
    X, Y = a * Z, b * Z
    inside = (np.abs(X) <= 1) & (np.abs(Y) <= 1)
    assert np.array_equal(picture.ids[~inside], np.full((~inside).sum(), -1))
    assert np.isinf(picture.depth[~inside]).all()
    np.testing.assert_allclose(picture.depth[inside], Z[inside], rtol=1e-6)
    np.testing.assert_array_equal(picture.ids[inside], np.where(X >= Y, 0, 1)[inside])


CUBE_V = np.array([[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1],
                   [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]], np.float32)
CUBE_F = np.array([[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4],
                   [2, 3, 7], [2, 7, 6], [1, 2, 6], [1, 6, 5], [0, 4, 7], [0, 7, 3]], np.int64)


# camera looking along +z from z = -6 (sees the -z faces 0, 1), along -z from
# +6 (the +z faces 2, 3), along -x from +6 (the +x faces 8, 9)
@pytest.mark.parametrize("eye,faces,near", [((0, 0, -6), {0, 1}, 5), ((0, 0, 6), {2, 3}, 5), ((6, 0, 0), {8, 9}, 5)])
def test_cube_from_the_axes(eye, faces, near):
    cube = quarvel.Object(CUBE_V, CUBE_F)
    camera = quarvel.Camera.look_at(eye, (0, 0, 0), fov=40)
    picture = quarvel.Renderer(2).render(cube, 80, 60, camera=camera, depth=True, ids=True)
    hit = picture.ids >= 0
    assert set(np.unique(picture.ids[hit])) == faces
    # Along the view axis every point of the near face is `near` away.
    np.testing.assert_allclose(picture.depth[hit], near, rtol=1e-5)
    # The face spans 2 / 5 of the distance: tan(20 degrees) * 5 is the half height seen.
    half = 30 / np.tan(np.radians(20)) / 5          # pixels per unit at the face
    rows = np.flatnonzero(hit.any(axis=1))
    assert abs((rows[-1] - rows[0] + 1) - 2 * half) <= 2


def test_the_programs_view_of_the_cube():
    # Turn 0 looks along +z onto the -z faces; the eye stands twice the radius before the centre.
    picture = quarvel.Renderer(2).render(quarvel.Object(CUBE_V, CUBE_F), 32, 32, fit=True, depth=True, ids=True)
    assert not picture.perspective
    hit = picture.ids >= 0
    assert set(np.unique(picture.ids[hit])) == {0, 1}
    np.testing.assert_allclose(picture.depth[hit], 2 * np.sqrt(3) - 1, rtol=1e-4)


def lumpy():
    rings, segments = 24, 32
    th, ph = np.meshgrid(np.linspace(0, np.pi, rings + 1), np.linspace(0, 2 * np.pi, segments, endpoint=False),
                         indexing="ij")
    r = 3 + 0.6 * np.sin(3 * ph) * np.sin(2 * th)
    v = np.stack([10 + r * np.sin(th) * np.cos(ph), -4 + r * np.cos(th), 7 + 1.5 * r * np.sin(th) * np.sin(ph)], -1)
    faces = []
    for i in range(rings):
        for j in range(segments):
            a, b = i * segments + j, i * segments + (j + 1) % segments
            faces += [[a, a + segments, b], [b, a + segments, b + segments]]
    return v.reshape(-1, 3), np.array(faces)


def distance_to_triangles(points, tri):
    # Closest points on each point's own triangle (Ericson's regions), vectorised.
    a, b, c = tri[:, 0], tri[:, 1], tri[:, 2]
    ab, ac, ap = b - a, c - a, points - a
    d1, d2 = (ab * ap).sum(1), (ac * ap).sum(1)
    bp, cp = points - b, points - c
    d3, d4 = (ab * bp).sum(1), (ac * bp).sum(1)
    d5, d6 = (ab * cp).sum(1), (ac * cp).sum(1)
    va, vb, vc = d3 * d6 - d5 * d4, d5 * d2 - d1 * d6, d1 * d4 - d3 * d2
    denom = va + vb + vc
    v = np.where(denom != 0, vb / np.where(denom != 0, denom, 1), 0)
    w = np.where(denom != 0, vc / np.where(denom != 0, denom, 1), 0)
    q = a + ab * v[:, None] + ac * w[:, None]
    with np.errstate(divide="ignore", invalid="ignore"):
        regions = [
            ((d1 <= 0) & (d2 <= 0), a),
            ((d3 >= 0) & (d4 <= d3), b),
            ((d6 >= 0) & (d5 <= d6), c),
            ((vc <= 0) & (d1 >= 0) & (d3 <= 0), a + ab * (d1 / (d1 - d3))[:, None]),
            ((vb <= 0) & (d2 >= 0) & (d6 <= 0), a + ac * (d2 / (d2 - d6))[:, None]),
            ((va <= 0) & (d4 - d3 >= 0) & (d5 - d6 >= 0),
             b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))[:, None]),
        ]
    taken = np.zeros(len(points), bool)
    for mask, point in regions:
        mask = mask & ~taken
        q[mask] = point[mask]
        taken |= mask
    return np.linalg.norm(points - q, axis=1)


def back_project(picture):
    v, u = np.nonzero(picture.ids >= 0)
    Z = picture.depth[v, u].astype(np.float64)
    K = picture.K
    X, Y = (u - K[0, 2]) / K[0, 0], (v - K[1, 2]) / K[1, 1]
    if picture.perspective:
        X, Y = X * Z, Y * Z
    M = picture.world_to_camera
    camera = np.stack([X, Y, Z], 1) - M[:3, 3]
    return np.linalg.solve(M[:3, :3], camera.T).T, picture.ids[v, u]


@pytest.mark.parametrize("camera", [
    None,
    quarvel.Camera.look_at((25, 6, -12), (10, -4, 7), fov=35),
    quarvel.Camera.orbit(-70, 35),
    quarvel.Camera.orbit(120, -20, fov=50),
    quarvel.Camera.pinhole(np.array([[300, 0, 150.2], [0, 280, 110.7], [0, 0, 1]]),
                           np.array([[0.8, 0, -0.6, -3.8], [0, 1, 0, 4], [0.6, 0, 0.8, 10], [0, 0, 0, 1]])),
], ids=["turns", "look_at", "orbit", "orbit_fov", "pinhole"])
# Antialiased pictures are drawn from samples N times finer: their camera
# (K and the matrix) is still the picture's, whose pixels depth and ids hold.
@pytest.mark.parametrize("antialias", [1, 3])
def test_depth_back_projects_onto_the_face_named(camera, antialias):
    vertices, faces = lumpy()
    obj = quarvel.Object(vertices, faces)
    picture = quarvel.Renderer(4).render(obj, 300, 220, camera=camera, turn=(30, 20, 0), fit=True, depth=True,
                                         ids=True, antialias=antialias)
    points, ids = back_project(picture)
    assert len(points) > 2000
    size = np.ptp(vertices, axis=0).max()
    distance = distance_to_triangles(points, vertices[faces[ids]])
    assert distance.max() < 1e-3 * size
