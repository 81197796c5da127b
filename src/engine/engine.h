// The engine: Quarvel's drawing for programs. Four nouns: a Renderer (its
// worker pool and buffers), an Object (a mesh, from a file or from arrays), a
// Request (size, drawing model, camera, background) and the Picture it gives
// (RGBA8 colour, and when asked the depth and the face under every pixel).
//
//     quarvel::Renderer renderer(4);                  // four threads draw
//     quarvel::Object teapot;
//     std::string error;
//     if (!quarvel::Object::Load("teapot.3ds", teapot, error)) { ... error ... }
//     quarvel::Request request;                        // 256 x 256, model 2
//     request.fit = true;
//     quarvel::Picture picture;
//     if (!renderer.Render(teapot, request, picture, error)) { ... }
//
// Threads: an Object never changes once made and may be drawn by any number
// of renderers at once. A Renderer draws one request at a time; calls from
// several threads on one renderer are serialised by its own lock (they wait
// for each other), so for pictures in parallel use one renderer per thread.
// The pictures do not depend on the thread count.
//
// Every failure returns false with `error` naming the reason; nothing a
// caller passes (sizes, NaN coordinates, indices out of range, broken files)
// makes the engine crash or write outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarvel {

constexpr int kMinWidth = 4, kMinHeight = 2;
constexpr int kMaxSide = 8192;
constexpr int kModelCount = 22;         // drawing models 0 .. 21 (21: the file's own colours and textures)
constexpr int kMaxThreads = 64;
constexpr int kMaxAntialias = 4;
constexpr float kMaxPointSize = 64;
constexpr int kMaxTurntable = 3600;
constexpr int kFixedSplit = -1;         // Renderer threads: the program's fixed two bands and four quarters

// Where the picture is seen from. Turns is the program's own view: the object
// turned by TurnY, TurnX, TurnZ steps of pi/128 and seen along the view axis
// without perspective, as the window and quarvel-render show it. The others
// are the cameras of quarvel-render's --azimuth, --look-at and --intrinsics,
// in the screen's axes (OpenCV's: x right, y down, z forward); positions are
// in the object's own coordinates.
enum class CameraKind { Turns, LookAt, Orbit, Pinhole };

struct Camera {
    CameraKind kind = CameraKind::Turns;
    // LookAt: from `eye` towards `target`, the object's up axis up.
    double eye[3] = {0, 0, 0}, target[3] = {0, 0, 0};
    // Orbit: around the fitted object from its front, `azimuth` degrees
    // towards its right about its up axis, `elevation` degrees above.
    double azimuth = 0, elevation = 0;
    // LookAt and Orbit: the vertical field of view in degrees; for Orbit 0
    // keeps the view without perspective (at the zoom of Request::fit).
    double fovY = 0;
    // The up axis, "+X" .. "-Z"; empty: the object's own (its file's, else
    // +Y). With Turns it stands the object on it (3DS and ASC objects too).
    std::string up;
    // Pinhole: fx, fy, cx, cy in pixels of the picture (pixel centres on
    // whole numbers) and the 4 x 4 world-to-camera matrix, rows first.
    double fx = 0, fy = 0, cx = 0, cy = 0;
    double worldToCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Camera LookAtFrom(const double eye[3], const double target[3], double fovY = 40);
    static Camera OrbitAround(double azimuth, double elevation, double fovY = 0);
    static Camera FromIntrinsics(double fx, double fy, double cx, double cy, const double worldToCamera[16]);
};

struct Request {
    int width = 256, height = 256;      // kMinWidth x kMinHeight .. kMaxSide x kMaxSide
    int model = 2;                      // the drawing model, 0 .. 21
    Camera camera;
    uint32_t turn[3] = {0, 0, 0};       // Turns: TurnY, TurnX, TurnZ
    int frames = 1;                     // main-loop frames drawn, the last one kept (0 .. 1,000,000); Turns turn between them
    bool fit = false;                   // Turns: scale the object so its bounding sphere fits the picture
    bool haveBackground = false;
    uint32_t background = 0;            // 0xRRGGBB of the pixels nothing was drawn on
    bool transparent = false;           // those pixels get alpha 0
    bool depth = false;                 // fill Picture::depth
    bool ids = false;                   // fill Picture::ids
    uint64_t seed = 0;                  // the start-up tables' random seed (quarvel-render --seed)
    // N x N samples a pixel (1 .. kMaxAntialias; width and height times N
    // within kMaxSide), box-averaged into the picture: alpha as their mean,
    // colour weighted by alpha. Depth and ids stay one sample a pixel centre.
    int antialias = 1;
    // Model 21's dots of an object of points, in pixels of the picture
    // (0 .. kMaxPointSize); 0: chosen from the picture's size and the points.
    float pointSize = 0;
    // Frame `turntableFrame` (0 .. N - 1) of a turntable of `turntable` = N
    // pictures (0: a single picture). The camera orbits the object's up axis
    // by 360 k / N degrees: an Orbit camera from its own azimuth, the Turns
    // view from azimuth 0, 20 degrees above (LookAt and Pinhole stay put). With `turntableTurns` the
    // Turns view turns TurnY round(256 k / N) steps on instead, as the main
    // loop's rotation does (other cameras then stay where they are).
    int turntable = 0, turntableFrame = 0;
    bool turntableTurns = false;
    // Objects of the classic formats (3DS, ASC) are drawn in the Turns view at
    // `classicTurn` (TurnY, TurnX, TurnZ) whatever the camera and up axis, and
    // a turntable turns them by TurnY; every other object as requested.
    bool haveClassicTurn = false;
    uint32_t classicTurn[3] = {0, 0, 0};
    // A perspective camera with part of the object behind it or nearly at
    // the eye: refused unless `drawNear` (then, as quarvel-render draws it,
    // model 21 leaves the faces near the eye out and models 0-20, which do
    // not clip, draw them wrongly). Depth and ids refuse it always.
    bool drawNear = false;
};

struct Picture {
    int width = 0, height = 0;
    bool alpha = false;                 // some pixels are transparent (Request::transparent)
    std::vector<uint8_t> rgba;          // width x height x 4, rows top to bottom
    // Camera-space distance along the view axis, in the object's units; +inf
    // where no face is. Empty unless asked for.
    std::vector<float> depth;
    // The object's face index under each pixel centre, -1 where none. Empty
    // unless asked for.
    std::vector<int32_t> ids;
    // The camera the picture was seen from: pixel (u, v) at depth Z is the
    // camera point ((u - cx) Z / fx, (v - cy) Z / fy, Z) for a perspective
    // picture, ((u - cx) / fx, (v - cy) / fy, Z) for the Turns view, and
    // worldToCamera takes the object's coordinates to camera coordinates.
    bool perspective = false;
    double fx = 0, fy = 0, cx = 0, cy = 0;
    double worldToCamera[16] = {};
};

class Renderer;

// The facts of an object.
struct ObjectFacts {
    int32_t vertices = 0, faces = 0, edges = 0, merged = 0;
    double boundsMin[3] = {}, boundsMax[3] = {};    // the box of the coordinates as given
    std::string format;                 // "3ds", "asc", "stl", ..., "arrays"
    // What of its own look the file carried.
    bool textureCoordinates = false, colours = false, points = false;
    int32_t materials = 0, textures = 0;
    std::string up;                     // "+X" ... "-Z" when the file names its up axis, else empty
};

class Object {
public:
    Object();
    ~Object();
    Object(const Object&);
    Object& operator=(const Object&);

    // Reads an object file (3DS, ASC or a foreign mesh parsed in the isolated
    // import child). `importHelper`: the child's program, null for
    // "quarvel-import" beside the running program. `messages`, when given,
    // gets the program's own messages of a failure (as its window shows them),
    // or of a success its notes (which otherwise go to stderr). `helpers`,
    // when given and not drawing, lends its threads to a large object's
    // rebuild (fit, normals, texture coordinates, edges); the object is the
    // same bit for bit without them.
    static bool Load(const std::string& path, Object& object, std::string& error,
                     const char* importHelper = nullptr, std::vector<std::string>* messages = nullptr,
                     Renderer* helpers = nullptr);

    // An object from arrays: `positions` x, y, z per vertex, `triangles`
    // three vertex indices per face. Refused: no vertex or no face, a
    // coordinate that is NaN or infinite, an index outside the vertices,
    // counts beyond the mesh store's.
    static bool FromArrays(std::span<const double> positions, std::span<const int64_t> triangles, Object& object,
                           std::string& error);

    // The same with what model 21 draws besides the shape: texture
    // coordinates per face corner (u, v for corners i0, i1, i2 of each face;
    // (0, 0) the texture's top-left corner, v downward), colours per vertex
    // (RGBA8, straight alpha) and one texture (RGBA8 rows from the top) the
    // coordinates index. Each may be empty.
    struct Look {
        std::span<const double> cornerUvs;          // 6 per face, or empty
        std::span<const uint8_t> vertexColours;     // 4 per vertex, or empty
        int textureWidth = 0, textureHeight = 0;
        std::span<const uint8_t> textureRgba;       // 4 per texel, or empty
    };
    static bool FromArrays(std::span<const double> positions, std::span<const int64_t> triangles, const Look& look,
                           Object& object, std::string& error);

    bool Empty() const { return !data_; }
    ObjectFacts Facts() const;

    struct Data;
    const Data* data() const { return data_.get(); }

private:
    friend class Renderer;
    std::shared_ptr<const Data> data_;
};

// The width `spanLanes` (0, 4 or 8, as a Renderer takes it) gives for
// drawing `model` on this processor: 4 or 8. Measured only for the models
// with wide spans (4 for the others), so a caller making several renderers
// for one model measures once and hands each the answer.
int MeasureSpanLanes(int spanLanes, int model);

class Renderer {
public:
    // `threads` draw (1 .. kMaxThreads, the caller counts as one); 0: every
    // processor this process may use; kFixedSplit: the program's fixed split.
    // `spanLanes`: the pixels a group of the wide spans of models 15 to 20, 4
    // or 8 (AVX2), or 0 for 8 where the processor gives the same pictures with
    // it; the pictures are the same at either width.
    // Which width 0 or 8 gives is measured (a quarter of a millisecond) when
    // the renderer first draws one of those models, unless `spanLanesMeasured`
    // says `spanLanes` is already MeasureSpanLanes's answer.
    explicit Renderer(int threads = 0, int spanLanes = 0, bool spanLanesMeasured = false);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int Threads() const;

    bool Render(const Object& object, const Request& request, Picture& picture, std::string& error);

    // The same, then `frames` more frames timed one by one, the turns going
    // on as the main loop's (quarvel-render --bench).
    struct FrameTimes {
        std::vector<double> milliseconds;
        int regions = 0;            // the regions the model's faces were drawn in
        int threads = 0;            // the pool's threads with the caller
    };
    bool Render(const Object& object, const Request& request, Picture& picture, std::string& error,
                FrameTimes& times, int frames);

    // Checks a request without drawing (what Render refuses, it refuses).
    static bool CheckRequest(const Request& request, std::string& error);

    // The start-up tables `request` reads (by its model and seed), made now
    // rather than at its first picture.
    void PrepareTables(const Request& request);
    bool HasTables() const;
    // The tables `other` has made so far, copied (for several renderers of
    // one batch, made once): the pictures are the same as with tables of its own.
    void CopyTablesFrom(const Renderer& other);

    struct State;

private:
    friend class Object;        // a load borrows the threads
    std::unique_ptr<State> state_;
};

// Writes the picture as PNG (RGB, or RGBA when it has alpha) or lossless
// WebP, by the extension of `path`, whole through a temporary.
bool SavePicture(const Picture& picture, const std::string& path, std::string& error);

} // namespace quarvel
