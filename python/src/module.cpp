// The Python module: the engine's objects, renderers and pictures, NumPy
// arrays in and out. The checks of a caller's values live in the engine;
// here only the shapes and kinds of the arrays are read.
#include "engine/engine.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// Raised for files that cannot be read; its message names the file and why.
PyObject* gReadError = nullptr;

[[noreturn]] void Refuse(const std::string& message) { throw py::value_error(message); }

py::array Array(py::handle value, const char* name)
{
    if (!py::isinstance<py::array>(value)) {
        try {
            return py::array(py::reinterpret_borrow<py::object>(value));
        } catch (const py::error_already_set&) {
            Refuse(std::string(name) + " must be an array");
        }
    }
    return py::reinterpret_borrow<py::array>(value);
}

char KindOf(const py::array& a) { return a.dtype().kind(); }

// A (N, k) array of numbers as doubles, rows first (any strides).
std::vector<double> Numbers(py::handle value, const char* name, py::ssize_t columns, py::ssize_t* rows = nullptr,
                            bool allowFlatRows = false)
{
    const py::array a = Array(value, name);
    const char kind = KindOf(a);
    if (kind != 'f' && kind != 'i' && kind != 'u')
        Refuse(std::string(name) + " must hold numbers, not " + std::string(py::str(a.dtype())));
    const bool flat = allowFlatRows && a.ndim() == 3 && a.shape(2) == 2 && a.shape(1) == 3;
    if (!flat && (a.ndim() != 2 || a.shape(1) != columns))
        Refuse(std::string(name) + " must have shape (N, " + std::to_string(columns) + ")" + ", not "
               + std::string(py::str(py::tuple(py::cast(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()))))));
    const auto converted = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!converted)
        Refuse(std::string(name) + " cannot be read as numbers");
    if (rows)
        *rows = a.shape(0);
    return std::vector<double>(converted.data(), converted.data() + converted.size());
}

std::vector<int64_t> Indices(py::handle value)
{
    const py::array a = Array(value, "faces");
    const char kind = KindOf(a);
    if (kind != 'i' && kind != 'u')
        Refuse("faces must hold integers, not " + std::string(py::str(a.dtype())));
    if (a.ndim() != 2 || a.shape(1) != 3)
        Refuse("faces must have shape (F, 3)");
    if (kind == 'u' && a.itemsize() == 8) {
        // Above the int64 range they would wrap to negative numbers: refused as such.
        const auto u = py::array_t<uint64_t, py::array::c_style | py::array::forcecast>::ensure(a);
        std::vector<int64_t> out(size_t(u.size()));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = u.data()[i] > uint64_t(INT64_MAX) ? -1 : int64_t(u.data()[i]);
        return out;
    }
    const auto converted = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(a);
    return std::vector<int64_t>(converted.data(), converted.data() + converted.size());
}

// Colours per vertex: (V, 3) or (V, 4), uint8 as they are, floats in [0, 1].
std::vector<uint8_t> Colours(py::handle value, py::ssize_t vertices)
{
    const py::array a = Array(value, "colors");
    if (a.ndim() != 2 || (a.shape(1) != 3 && a.shape(1) != 4) || a.shape(0) != vertices)
        Refuse("colors must have shape (V, 3) or (V, 4) with V = " + std::to_string(vertices));
    const char kind = KindOf(a);
    const py::ssize_t channels = a.shape(1);
    std::vector<uint8_t> out(size_t(vertices) * 4, 255);
    if (kind == 'u' && a.itemsize() == 1) {
        const auto c = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
        for (py::ssize_t i = 0; i < vertices; ++i)
            for (py::ssize_t k = 0; k < channels; ++k)
                out[size_t(4 * i + k)] = c.data()[i * channels + k];
        return out;
    }
    if (kind != 'f')
        Refuse("colors must be uint8 (0..255) or floats (0..1), not " + std::string(py::str(a.dtype())));
    const auto c = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    for (py::ssize_t i = 0; i < vertices; ++i)
        for (py::ssize_t k = 0; k < channels; ++k) {
            const double v = c.data()[i * channels + k];
            if (!(v >= 0 && v <= 1))
                Refuse("colors must lie in 0..1; vertex " + std::to_string(i) + " has " + std::to_string(v));
            out[size_t(4 * i + k)] = uint8_t(std::lround(v * 255));
        }
    return out;
}

struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Texture TextureOf(py::handle value)
{
    const py::array a = Array(value, "texture");
    if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4))
        Refuse("texture must have shape (H, W, 3) or (H, W, 4)");
    if (!(KindOf(a) == 'u' && a.itemsize() == 1))
        Refuse("texture must be uint8, not " + std::string(py::str(a.dtype())));
    if (a.shape(0) < 1 || a.shape(1) < 1 || a.shape(0) > 2048 || a.shape(1) > 2048)
        Refuse("texture must be 1 to 2048 texels a side");
    const auto t = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    Texture out;
    out.height = int(a.shape(0));
    out.width = int(a.shape(1));
    const py::ssize_t channels = a.shape(2), n = a.shape(0) * a.shape(1);
    out.rgba.assign(size_t(n) * 4, 255);
    for (py::ssize_t i = 0; i < n; ++i)
        for (py::ssize_t k = 0; k < channels; ++k)
            out.rgba[size_t(4 * i + k)] = t.data()[i * channels + k];
    return out;
}

quarvel::Object MakeObject(py::handle vertices, py::handle faces, py::handle uv, py::handle colors, py::handle texture)
{
    py::ssize_t V = 0;
    const std::vector<double> positions = Numbers(vertices, "vertices", 3, &V);
    const std::vector<int64_t> triangles = Indices(faces);
    const size_t F = triangles.size() / 3;
    std::vector<double> uvs;
    if (!uv.is_none()) {
        // Per corner (F, 3, 2), or per vertex (V, 2) spread onto the corners.
        const py::array a = Array(uv, "uv");
        if (a.ndim() == 3) {
            if (a.shape(0) != py::ssize_t(F) || a.shape(1) != 3 || a.shape(2) != 2)
                Refuse("uv must have shape (F, 3, 2) per face corner or (V, 2) per vertex");
            uvs = Numbers(uv, "uv", 2, nullptr, true);
        } else {
            py::ssize_t rows = 0;
            const std::vector<double> perVertex = Numbers(uv, "uv", 2, &rows);
            if (rows != V)
                Refuse("uv must have shape (F, 3, 2) per face corner or (V, 2) per vertex");
            uvs.resize(6 * F);
            for (size_t i = 0; i < 3 * F; ++i) {
                const int64_t k = triangles[i];
                if (k < 0 || k >= V)
                    Refuse("face " + std::to_string(i / 3) + " names vertex " + std::to_string(k) + " of "
                           + std::to_string(V));
                uvs[2 * i] = perVertex[size_t(2 * k)];
                uvs[2 * i + 1] = perVertex[size_t(2 * k + 1)];
            }
        }
    }
    std::vector<uint8_t> vertexColours;
    if (!colors.is_none()) {
        vertexColours = Colours(colors, V);
        for (int64_t k : triangles)
            if (k < 0 || k >= V)
                Refuse("a face names vertex " + std::to_string(k) + " of " + std::to_string(V));
    }
    Texture tex;
    if (!texture.is_none())
        tex = TextureOf(texture);
    quarvel::Object::Look look;
    look.cornerUvs = uvs;
    look.vertexColours = vertexColours;
    look.textureWidth = tex.width;
    look.textureHeight = tex.height;
    look.textureRgba = tex.rgba;
    quarvel::Object object;
    std::string error;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = quarvel::Object::FromArrays(positions, triangles, look, object, error);
    }
    if (!ok)
        Refuse(error);
    return object;
}

quarvel::Object LoadObject(const std::string& path, const std::optional<std::string>& helper)
{
    quarvel::Object object;
    std::string error;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = quarvel::Object::Load(path, object, error, helper ? helper->c_str() : nullptr);
    }
    if (!ok) {
        PyErr_SetString(gReadError, error.c_str());
        throw py::error_already_set();
    }
    return object;
}

// A picture owned by Python; its arrays are views of its buffers.
struct PyPicture {
    quarvel::Picture picture;
    bool haveDepth = false, haveIds = false;
};

std::array<double, 3> Triple(py::handle value, const char* name)
{
    const std::vector<double> v = Numbers(py::array(py::reinterpret_borrow<py::object>(value)).reshape({1, -1}),
                                          name, 3);
    return {v[0], v[1], v[2]};
}

quarvel::Camera CameraOf(py::handle camera)
{
    if (camera.is_none())
        return quarvel::Camera{};
    if (py::isinstance<quarvel::Camera>(camera))
        return camera.cast<quarvel::Camera>();
    Refuse("camera must be None or a quarvel.Camera (Camera.look_at, Camera.orbit, Camera.pinhole)");
}

} // namespace

PYBIND11_MODULE(_quarvel, m)
{
    m.doc() = "Quarvel's software renderer: objects from files or NumPy arrays, pictures as NumPy arrays.";
    gReadError = PyErr_NewExceptionWithDoc("quarvel.ReadError",
                                           "An object file that cannot be read; the message names the file and why.",
                                           PyExc_OSError, nullptr);
    m.attr("ReadError") = py::handle(gReadError);
    m.attr("MODEL_COUNT") = quarvel::kModelCount;

    py::class_<quarvel::Camera>(m, "Camera", R"(Where a picture is seen from.

Camera() is the program's own view (the object turned by `turn`, seen without
perspective). The others are in the screen's axes (OpenCV's: x right, y down,
z forward) with positions in the object's own coordinates; build them with
Camera.look_at, Camera.orbit or Camera.pinhole.)")
        .def(py::init<>())
        .def_static(
            "look_at",
            [](py::handle eye, py::handle target, double fov, const std::string& up) {
                const auto e = Triple(eye, "eye"), t = Triple(target, "target");
                quarvel::Camera c = quarvel::Camera::LookAtFrom(e.data(), t.data(), fov);
                c.up = up;
                return c;
            },
            py::arg("eye"), py::arg("target"), py::arg("fov") = 40.0, py::arg("up") = "",
            "A perspective camera at `eye` looking at `target` (object coordinates), vertical field of view `fov` "
            "degrees, the object's up axis (or `up`, '+X'..'-Z') up.")
        .def_static(
            "orbit",
            [](double azimuth, double elevation, double fov, const std::string& up) {
                quarvel::Camera c = quarvel::Camera::OrbitAround(azimuth, elevation, fov);
                c.up = up;
                return c;
            },
            py::arg("azimuth") = 0.0, py::arg("elevation") = 0.0, py::arg("fov") = 0.0, py::arg("up") = "",
            "Around the fitted object from its front: `azimuth` degrees towards its right about its up axis, "
            "`elevation` degrees above; `fov` 0 keeps the view without perspective.")
        .def_static(
            "pinhole",
            [](py::handle K, py::handle worldToCamera) {
                const std::vector<double> k = Numbers(K, "K", 3);
                if (k.size() != 9)
                    Refuse("K must have shape (3, 3)");
                const std::vector<double> w = Numbers(worldToCamera, "world_to_camera", 4);
                if (w.size() != 16)
                    Refuse("world_to_camera must have shape (4, 4)");
                if (k[1] != 0 || k[3] != 0 || k[6] != 0 || k[7] != 0 || k[8] != 1)
                    Refuse("K must be [[fx, 0, cx], [0, fy, cy], [0, 0, 1]]");
                return quarvel::Camera::FromIntrinsics(k[0], k[4], k[2], k[5], w.data());
            },
            py::arg("K"), py::arg("world_to_camera"),
            "A pinhole camera: intrinsics K = [[fx, 0, cx], [0, fy, cy], [0, 0, 1]] in pixels (pixel centres on "
            "whole numbers) and a 4 x 4 world-to-camera matrix in OpenCV's convention.")
        .def(py::pickle(
            [](const quarvel::Camera& c) {
                return py::make_tuple(int(c.kind), std::vector<double>(c.eye, c.eye + 3),
                                      std::vector<double>(c.target, c.target + 3), c.azimuth, c.elevation, c.fovY,
                                      c.up, std::vector<double>{c.fx, c.fy, c.cx, c.cy},
                                      std::vector<double>(c.worldToCamera, c.worldToCamera + 16));
            },
            [](const py::tuple& t) {
                if (t.size() != 9)
                    Refuse("not a pickled quarvel.Camera");
                quarvel::Camera c;
                const int kind = t[0].cast<int>();
                if (kind < 0 || kind > int(quarvel::CameraKind::Pinhole))
                    Refuse("not a pickled quarvel.Camera");
                c.kind = quarvel::CameraKind(kind);
                const auto eye = t[1].cast<std::vector<double>>(), target = t[2].cast<std::vector<double>>();
                const auto k = t[7].cast<std::vector<double>>(), w = t[8].cast<std::vector<double>>();
                if (eye.size() != 3 || target.size() != 3 || k.size() != 4 || w.size() != 16)
                    Refuse("not a pickled quarvel.Camera");
                std::copy(eye.begin(), eye.end(), c.eye);
                std::copy(target.begin(), target.end(), c.target);
                c.azimuth = t[3].cast<double>();
                c.elevation = t[4].cast<double>();
                c.fovY = t[5].cast<double>();
                c.up = t[6].cast<std::string>();
                c.fx = k[0];
                c.fy = k[1];
                c.cx = k[2];
                c.cy = k[3];
                std::copy(w.begin(), w.end(), c.worldToCamera);
                return c;
            }))
        .def("__repr__", [](const quarvel::Camera& c) {
            switch (c.kind) {
            case quarvel::CameraKind::Turns: return std::string("Camera()");
            case quarvel::CameraKind::LookAt: return std::string("Camera.look_at(...)");
            case quarvel::CameraKind::Orbit: return std::string("Camera.orbit(...)");
            case quarvel::CameraKind::Pinhole: return std::string("Camera.pinhole(...)");
            }
            return std::string("Camera");
        });

    py::class_<quarvel::Object>(m, "Object", R"(A triangle mesh to draw. Never changes once made; any number of
renderers (in any threads) may draw it.)")
        .def(py::init(&MakeObject), py::arg("vertices"), py::arg("faces"), py::arg("uv") = py::none(),
             py::arg("colors") = py::none(), py::arg("texture") = py::none(),
             R"(An object from arrays.

vertices: (V, 3) float32/float64 (any strides); faces: (F, 3) integers;
uv: (F, 3, 2) per face corner or (V, 2) per vertex, (0, 0) the texture's
top-left corner; colors: (V, 3|4) uint8 or floats in 0..1; texture:
(H, W, 3|4) uint8. Drawing model 21 shows uv, colors and texture.
Raises ValueError for wrong shapes or kinds, NaN or infinite coordinates,
indices out of range and empty meshes.)")
        .def_property_readonly("vertex_count", [](const quarvel::Object& o) { return o.Facts().vertices; })
        .def_property_readonly("face_count", [](const quarvel::Object& o) { return o.Facts().faces; })
        .def_property_readonly("edge_count", [](const quarvel::Object& o) { return o.Facts().edges; })
        .def_property_readonly("format", [](const quarvel::Object& o) { return o.Facts().format; },
                               "The file's format ('3ds', 'asc', 'stl', 'ply', 'obj', 'off', 'glb', ...) or 'arrays'.")
        .def_property_readonly(
            "bounds",
            [](const quarvel::Object& o) {
                const quarvel::ObjectFacts f = o.Facts();
                return py::make_tuple(py::make_tuple(f.boundsMin[0], f.boundsMin[1], f.boundsMin[2]),
                                      py::make_tuple(f.boundsMax[0], f.boundsMax[1], f.boundsMax[2]));
            },
            "((xmin, ymin, zmin), (xmax, ymax, zmax)) of the coordinates as given.")
        .def("__repr__", [](const quarvel::Object& o) {
            const quarvel::ObjectFacts f = o.Facts();
            return "<quarvel.Object " + f.format + ": " + std::to_string(f.vertices) + " vertices, "
                   + std::to_string(f.faces) + " faces>";
        });

    m.def("load", &LoadObject, py::arg("path"), py::arg("import_helper") = py::none(),
          R"(Reads an object file: 3DS, ASC, or a foreign mesh (STL, PLY, OFF, OBJ, glTF/GLB and the other formats
assimp reads), which is parsed in an isolated child process with memory and time limits. Raises
quarvel.ReadError naming the file and the reason.)");

    py::class_<PyPicture, std::shared_ptr<PyPicture>>(m, "Picture", R"(What a renderer drew.

color: (H, W, 4) uint8 RGBA; depth: (H, W) float32 camera-space distance
along the view axis in the object's units, +inf where no face is; ids:
(H, W) int32 face index under each pixel centre, -1 where none. The arrays
are views of the picture's own buffers (no copy); depth and ids are None
unless asked for.

Pixel (u, v) at depth Z is the camera point ((u - cx) Z / fx, (v - cy) Z / fy, Z)
when `perspective`, else ((u - cx) / fx, (v - cy) / fy, Z); world_to_camera
takes object coordinates to camera coordinates.)")
        .def_property_readonly("width", [](const PyPicture& p) { return p.picture.width; })
        .def_property_readonly("height", [](const PyPicture& p) { return p.picture.height; })
        .def_property_readonly("color",
                               [](std::shared_ptr<PyPicture> p) {
                                   const py::ssize_t h = p->picture.height, w = p->picture.width;
                                   return py::array_t<uint8_t>({h, w, py::ssize_t(4)}, {w * 4, py::ssize_t(4), py::ssize_t(1)},
                                                               p->picture.rgba.data(), py::cast(p));
                               })
        .def_property_readonly("depth",
                               [](std::shared_ptr<PyPicture> p) -> py::object {
                                   if (!p->haveDepth)
                                       return py::none();
                                   const py::ssize_t h = p->picture.height, w = p->picture.width;
                                   return py::array_t<float>({h, w}, {w * py::ssize_t(sizeof(float)), py::ssize_t(sizeof(float))},
                                                             p->picture.depth.data(), py::cast(p));
                               })
        .def_property_readonly("ids",
                               [](std::shared_ptr<PyPicture> p) -> py::object {
                                   if (!p->haveIds)
                                       return py::none();
                                   const py::ssize_t h = p->picture.height, w = p->picture.width;
                                   return py::array_t<int32_t>({h, w}, {w * py::ssize_t(sizeof(int32_t)), py::ssize_t(sizeof(int32_t))},
                                                               p->picture.ids.data(), py::cast(p));
                               })
        .def_property_readonly("perspective", [](const PyPicture& p) { return p.picture.perspective; })
        .def_property_readonly("K",
                               [](const PyPicture& p) {
                                   const quarvel::Picture& q = p.picture;
                                   py::array_t<double> k({3, 3});
                                   auto r = k.mutable_unchecked<2>();
                                   const double values[9] = {q.fx, 0, q.cx, 0, q.fy, q.cy, 0, 0, 1};
                                   for (int i = 0; i < 9; ++i)
                                       r(i / 3, i % 3) = values[i];
                                   return k;
                               },
                               "[[fx, 0, cx], [0, fy, cy], [0, 0, 1]] of the picture's camera.")
        .def_property_readonly("world_to_camera",
                               [](const PyPicture& p) {
                                   py::array_t<double> w({4, 4});
                                   auto r = w.mutable_unchecked<2>();
                                   for (int i = 0; i < 16; ++i)
                                       r(i / 4, i % 4) = p.picture.worldToCamera[i];
                                   return w;
                               })
        .def(
            "save",
            [](const PyPicture& p, const std::string& path) {
                std::string error;
                bool ok;
                {
                    py::gil_scoped_release unlocked;
                    ok = quarvel::SavePicture(p.picture, path, error);
                }
                if (!ok)
                    throw py::value_error(error);
            },
            py::arg("path"),
            "Writes the colour as quarvel-render writes its pictures: .png (RGB, or RGBA when transparent), "
            ".webp (lossless) or .ppm, whole through a temporary file.")
        .def("__repr__", [](const PyPicture& p) {
            return "<quarvel.Picture " + std::to_string(p.picture.width) + "x" + std::to_string(p.picture.height)
                   + ">";
        });

    py::class_<quarvel::Renderer>(m, "Renderer", R"(Draws pictures: owns its worker threads and buffers.

threads: how many threads draw (the caller counts as one); None: every
processor this process may use. Pictures do not depend on it. One renderer
draws one picture at a time: calls from several threads wait for each other
(use one renderer per thread to draw in parallel). The GIL is released while
it draws.)")
        .def(py::init([](std::optional<int> threads) {
                 if (threads && (*threads < 1 || *threads > quarvel::kMaxThreads))
                     Refuse("threads must be 1.." + std::to_string(quarvel::kMaxThreads) + " or None");
                 return std::make_unique<quarvel::Renderer>(threads ? *threads : 0);
             }),
             py::arg("threads") = py::none())
        .def_property_readonly("threads", &quarvel::Renderer::Threads)
        .def(
            "render",
            [](quarvel::Renderer& r, const quarvel::Object& object, int width, int height, int model, py::handle camera,
               py::handle turn, int frames, bool fit, py::handle background, bool transparent, bool depth, bool ids,
               uint64_t seed, int antialias, std::optional<std::string> up, double pointSize, py::handle classicTurn,
               int turntable, int turntableFrame) {
                quarvel::Request q;
                q.width = width;
                q.height = height;
                q.model = model;
                q.camera = CameraOf(camera);
                const std::vector<double> t = Numbers(py::array(py::reinterpret_borrow<py::object>(turn)).reshape({1, -1}), "turn", 3);
                for (int k = 0; k < 3; ++k) {
                    if (!(t[size_t(k)] >= 0 && t[size_t(k)] <= 4294967295.0) || t[size_t(k)] != std::floor(t[size_t(k)]))
                        Refuse("turn holds three whole steps 0..2**32-1 (TurnY, TurnX, TurnZ)");
                    q.turn[k] = uint32_t(t[size_t(k)]);
                }
                q.frames = frames;
                q.fit = fit;
                q.antialias = antialias;
                if (up)
                    q.camera.up = *up;
                if (!(pointSize >= 0 && pointSize <= quarvel::kMaxPointSize))
                    Refuse("point_size is 0 (chosen from the picture) up to "
                           + std::to_string(int(quarvel::kMaxPointSize)) + " pixels");
                q.pointSize = float(pointSize);
                if (!classicTurn.is_none()) {
                    const std::vector<double> c = Numbers(
                        py::array(py::reinterpret_borrow<py::object>(classicTurn)).reshape({1, -1}), "classic_turn", 3);
                    for (int k = 0; k < 3; ++k) {
                        if (!(c[size_t(k)] >= 0 && c[size_t(k)] <= 4294967295.0) || c[size_t(k)] != std::floor(c[size_t(k)]))
                            Refuse("classic_turn holds three whole steps 0..2**32-1 (TurnY, TurnX, TurnZ)");
                        q.classicTurn[k] = uint32_t(c[size_t(k)]);
                    }
                    q.haveClassicTurn = true;
                }
                q.turntable = turntable;
                q.turntableFrame = turntableFrame;
                if (!background.is_none()) {
                    const std::vector<double> b =
                        Numbers(py::array(py::reinterpret_borrow<py::object>(background)).reshape({1, -1}), "background", 3);
                    uint32_t colour = 0;
                    for (double c : b) {
                        if (!(c >= 0 && c <= 255) || c != std::floor(c))
                            Refuse("background is (r, g, b) of whole numbers 0..255");
                        colour = colour << 8 | uint32_t(c);
                    }
                    q.haveBackground = true;
                    q.background = colour;
                }
                q.transparent = transparent;
                q.depth = depth;
                q.ids = ids;
                q.seed = seed;
                auto picture = std::make_shared<PyPicture>();
                std::string error;
                bool ok;
                {
                    py::gil_scoped_release unlocked;
                    ok = r.Render(object, q, picture->picture, error);
                }
                if (!ok)
                    Refuse(error);
                picture->haveDepth = depth;
                picture->haveIds = ids;
                return picture;
            },
            py::arg("object"), py::arg("width") = 256, py::arg("height") = 256, py::arg("model") = 2,
            py::arg("camera") = py::none(), py::arg("turn") = py::make_tuple(0, 0, 0), py::arg("frames") = 1,
            py::arg("fit") = false, py::arg("background") = py::none(), py::arg("transparent") = false,
            py::arg("depth") = false, py::arg("ids") = false, py::arg("seed") = 0, py::arg("antialias") = 1,
            py::arg("up") = py::none(), py::arg("point_size") = 0.0, py::arg("classic_turn") = py::none(),
            py::arg("turntable") = 0, py::arg("turntable_frame") = 0,
            R"(Draws `object` into a width x height picture (4x2 .. 8192x8192).

model: drawing model 0..21 (as quarvel-render --model); camera: None (the
program's view) or a quarvel.Camera; turn: (TurnY, TurnX, TurnZ) steps of
pi/128 for the program's view; frames: main-loop turns drawn (the last is
kept); fit: scale the object so it stays whole at every turn; background:
(r, g, b) of the pixels nothing was drawn on; transparent: alpha 0 there;
depth, ids: also fill Picture.depth and Picture.ids; seed: the random
start-up tables' seed (quarvel-render --seed); antialias: N x N samples a
pixel (1..4), box-averaged (alpha too; depth and ids stay one sample a
pixel); up: '+X'..'-Z', the axis the object stands on (instead of its
file's, and of the camera's `up`); point_size: model 21's dots of an object
of points in pixels (0: chosen from the picture); classic_turn: (TurnY,
TurnX, TurnZ): 3DS and ASC objects are drawn in the program's view at this
turn whatever the camera and up axis; turntable, turntable_frame: frame k
of N pictures orbiting the up axis by 360 k / N degrees (an orbit camera
from its azimuth, the program's view from 20 degrees above; 3DS and ASC
objects with classic_turn turn by TurnY round(256 k / N) steps instead).
The same request gives the same picture as quarvel-render, bit for bit. Raises ValueError with the
reason for a request it cannot draw.)");
}
