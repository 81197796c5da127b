// The engine's objects and renderer: the start-up steps a picture needs, the
// frame, the crop and the exact depth and face pass.
#include "engine/engine.h"

#include "engine/exact_pass.h"

#include "base/button_table.h"
#include "base/simd.h"
#include "base/vec.h"
#include "io/foreign_formats.h"
#include "io/import_child.h"
#include "io/object_loading.h"
#include "materials/lights.h"
#include "materials/random.h"
#include "materials/startup_maps.h"
#include "materials/textures.h"
#include "platform/cores.h"
#include "platform/platform_headless.h"
#include "platform/workers.h"
#include "render/face_bins.h"
#include "render/file_colours.h"
#include "render/frame.h"
#include "render/model_traits.h"
#include "render/sample_average.h"
#include "render/screen_buffers.h"
#include "render/span_lanes.h"
#include "render/thread_choice.h"
#include "scene/view.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/patch_set.h"
#include "scene/rebuild.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>

namespace quarvel {

namespace {

constexpr int kTitleStripRows = 30;           // the window's name strip; the buffers keep its rows
constexpr float kTexAreaInset = 7.f;
constexpr uint32_t kTurnMask = 255;
constexpr int kMaxFrames = 1000000;
constexpr double kPi = 3.14159265358979323846;
constexpr float kRasterDepthReach = 4000.f;   // below the depth clear values (5,000 and 6,000.1)

std::string JoinMessages(const HeadlessPlatform& headless, const std::string& fallback)
{
    if (headless.messages.empty())
        return fallback;
    std::string text;
    for (const std::string& m : headless.messages)
        text += (text.empty() ? "" : "; ") + m;
    return text;
}

bool AllFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- cameras

Camera Camera::LookAtFrom(const double eye[3], const double target[3], double fovY)
{
    Camera c;
    c.kind = CameraKind::LookAt;
    std::copy(eye, eye + 3, c.eye);
    std::copy(target, target + 3, c.target);
    c.fovY = fovY;
    return c;
}

Camera Camera::OrbitAround(double azimuth, double elevation, double fovY)
{
    Camera c;
    c.kind = CameraKind::Orbit;
    c.azimuth = azimuth;
    c.elevation = elevation;
    c.fovY = fovY;
    return c;
}

Camera Camera::FromIntrinsics(double fx, double fy, double cx, double cy, const double worldToCamera[16])
{
    Camera c;
    c.kind = CameraKind::Pinhole;
    c.fx = fx;
    c.fy = fy;
    c.cx = cx;
    c.cy = cy;
    std::copy(worldToCamera, worldToCamera + 16, c.worldToCamera);
    return c;
}

// ---------------------------------------------------------------- objects

struct Object::Data {
    HeadlessPlatform headless;
    Platform platform = MakeHeadlessPlatform(headless);
    Mesh mesh;
    ObjectFacts facts;
    ObjectPlacement placement;  // the fit into the unit cube the rebuild made
    float fittedRadius = 0;     // of the fitted object about the origin

    Data() = default;
    Data(const Data&) = delete;
    ~Data() { ReleaseMesh(mesh, platform, MeshArrays::All); }
};

Object::Object() = default;
Object::~Object() = default;
Object::Object(const Object&) = default;
Object& Object::operator=(const Object&) = default;

ObjectFacts Object::Facts() const { return data_ ? data_->facts : ObjectFacts{}; }

namespace {

// Objects of at least this many faces are rebuilt on a lent renderer's
// threads: below it a fork of the steps costs more than it saves.
constexpr int32_t kWideRebuildFaces = 20000;

// The renderer's threads, all of them started, while `lent` holds its lock;
// null when it is drawing or has none.
Workers* LendWorkers(Renderer::State& s, std::unique_lock<std::shared_mutex>& lent);

// Rebuilds `staging` (its geometry filled) as the program rebuilds a new
// object and makes it the object of `data`; on `workers` every step is split.
bool FinishObject(Object::Data& data, Mesh& staging, std::string& error, std::string* fitNote = nullptr,
                  Workers* workers = nullptr)
{
    Float3 box[2];
    BoundsBeforeFit(staging, box);
    ButtonTable buttons;
    InitButtonTable(buttons);
    Workers caller;         // no threads: every task on the caller
    Rederive how;
    how.fitNote = fitNote;
    how.wide = workers != nullptr;
    if (!RebuildMeshAs(staging, buttons, workers ? *workers : caller, how, data.platform)) {
        ReleaseMesh(staging, data.platform, MeshArrays::All);
        error = JoinMessages(data.headless, kMemoryFailText);
        return false;
    }
    InstallMesh(data.mesh, staging, data.platform);
    const Mesh& m = data.mesh;
    data.facts.vertices = m.VertexCount;
    data.facts.faces = m.FaceCount;
    data.facts.edges = m.EdgeCount;
    data.facts.merged = m.MergedVertexCount;
    data.facts.textureCoordinates = !m.look.cornerUvs.empty();
    data.facts.colours = !m.look.cornerColours.empty() || !m.look.pointColours.empty();
    data.facts.points = IsPointObject(m);
    data.facts.materials = int32_t(m.look.materials.size());
    data.facts.textures = int32_t(m.look.textures.size());
    static constexpr const char* kAxes[] = {"", "+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    data.facts.up = uint8_t(m.look.up) < std::size(kAxes) ? kAxes[uint8_t(m.look.up)] : "";
    for (int i = 0; i < 3; ++i) {
        data.facts.boundsMin[i] = (&box[0].x)[i];
        data.facts.boundsMax[i] = (&box[1].x)[i];
    }
    data.placement = PlacementForBounds(box[0], box[1]);
    float r2 = 0;
    for (int32_t i = 0; i < m.VertexCount; ++i) {
        const Float3 v = m.Vertices[i];
        r2 = std::max(r2, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    data.fittedRadius = std::sqrt(r2);
    return true;
}

} // namespace

bool Object::Load(const std::string& path, Object& object, std::string& error, const char* importHelper,
                  std::vector<std::string>* messages, Renderer* helpers)
{
    auto data = std::make_shared<Data>();
    const auto told = [&](const char* fallback) {
        if (messages)
            *messages = data->headless.messages.empty() ? std::vector<std::string>{fallback} : data->headless.messages;
        return false;
    };
    // The read error with what happened as its second line, as the window shows it.
    const auto refused = [&](const LoadFailure& why) {
        const std::string detail = LoadFailureText(path.c_str(), why);
        error = "cannot read " + detail + " (" + kObjectReadErrorText + ")";
        if (messages)
            *messages = {std::string(kObjectReadErrorText) + "\n" + detail};
        return false;
    };
    std::vector<uint8_t> image;
    LoadFailure failure;
    switch (ReadObjectFile(path.c_str(), false, image, &failure)) {
    case ObjectRead::Done: break;
    case ObjectRead::NoMemory: error = "cannot read " + path + ": " + kMemoryFailText; return told(kMemoryFailText);
    case ObjectRead::Refused: return refused(failure);
    }
    ObjectImage source = ObjectImageOf(image, path.c_str());
    source.importHelper = importHelper;
    Mesh staging;
    switch (BuildObjectFromImage(source, staging, data->platform, &failure)) {
    case ObjectBuild::Done: break;
    case ObjectBuild::Rejected: return refused(failure);
    case ObjectBuild::NoMemory:
        error = "cannot read " + path + ": " + JoinMessages(data->headless, kMemoryFailText);
        return told(kMemoryFailText);
    }
    data->facts.format = FormatNameOf(source.kind, source.foreign, source.bytes, path);
    std::string why, note;
    std::unique_lock<std::shared_mutex> lent;
    Workers* workers = helpers && staging.FaceCount >= kWideRebuildFaces ? LendWorkers(*helpers->state_, lent) : nullptr;
    if (!FinishObject(*data, staging, why, messages ? &note : nullptr, workers)) {
        error = "cannot read " + path + ": " + why;
        return told(kMemoryFailText);
    }
    if (messages) {
        messages->clear();
        if (!note.empty())
            messages->push_back(note);
    }
    object.data_ = std::move(data);
    return true;
}

bool Object::FromArrays(std::span<const double> positions, std::span<const int64_t> triangles, Object& object,
                        std::string& error)
{
    return FromArrays(positions, triangles, Look{}, object, error);
}

namespace {

// The look of arrays as the mesh keeps it; false with the reason.
bool LookOfArrays(const Object::Look& in, std::span<const int64_t> triangles, uint64_t V, MeshLook& look,
                  std::string& error)
{
    const uint64_t F = triangles.size() / 3;
    if (!in.cornerUvs.empty()) {
        if (in.cornerUvs.size() != 6 * F) {
            error = "texture coordinates come as two per face corner: " + std::to_string(6 * F) + " numbers, not "
                    + std::to_string(in.cornerUvs.size());
            return false;
        }
        look.cornerUvs.resize(3 * F);
        for (uint64_t i = 0; i < 3 * F; ++i) {
            const double u = in.cornerUvs[2 * i], v = in.cornerUvs[2 * i + 1];
            if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > 1e6 || std::fabs(v) > 1e6) {
                error = "face " + std::to_string(i / 3) + " has a texture coordinate that is not a finite number"
                        + " of at most a million";
                return false;
            }
            look.cornerUvs[i] = {float(u), float(v)};
        }
    }
    if (!in.vertexColours.empty()) {
        if (in.vertexColours.size() != 4 * V) {
            error = "colours come as four bytes per vertex: " + std::to_string(4 * V) + ", not "
                    + std::to_string(in.vertexColours.size());
            return false;
        }
        look.cornerColours.resize(3 * F);
        for (uint64_t i = 0; i < 3 * F; ++i) {
            const uint8_t* c = &in.vertexColours[4 * size_t(triangles[i])];
            look.cornerColours[i] = {c[0], c[1], c[2], c[3]};
        }
    }
    if (!in.textureRgba.empty() || in.textureWidth != 0 || in.textureHeight != 0) {
        const int64_t w = in.textureWidth, h = in.textureHeight;
        if (w < 1 || h < 1 || w > kMaxLookTextureSide || h > kMaxLookTextureSide) {
            error = "a texture is 1 to " + std::to_string(kMaxLookTextureSide) + " texels a side, not "
                    + std::to_string(w) + "x" + std::to_string(h);
            return false;
        }
        if (in.textureRgba.size() != size_t(4 * w * h)) {
            error = "the texture's texels come as four bytes each: " + std::to_string(4 * w * h) + ", not "
                    + std::to_string(in.textureRgba.size());
            return false;
        }
        auto texture = std::make_shared<LookTexture>();
        texture->width = int32_t(w);
        texture->height = int32_t(h);
        texture->texels.resize(size_t(w * h));
        std::memcpy(texture->texels.data(), in.textureRgba.data(), in.textureRgba.size());
        look.textures.push_back(std::move(texture));
        LookMaterial material;
        material.texture = 0;
        look.materials.push_back(material);
        look.faceMaterials.assign(F, 0);
    }
    if (const char* why = LookMismatch(look, int64_t(V), int64_t(F))) {
        error = why;
        return false;
    }
    return true;
}

} // namespace

bool Object::FromArrays(std::span<const double> positions, std::span<const int64_t> triangles, const Look& lookIn,
                        Object& object, std::string& error)
{
    if (positions.size() % 3 != 0 || triangles.size() % 3 != 0) {
        error = "positions and triangles come in threes";
        return false;
    }
    const uint64_t V = positions.size() / 3, F = triangles.size() / 3;
    if (V == 0 || F == 0) {
        error = V == 0 ? "the object has no vertices" : "the object has no faces";
        return false;
    }
    if (V > uint64_t(kMaxForeignVertices) || F > uint64_t(kMaxForeignFaces)) {
        error = "the object has " + std::to_string(V) + " vertices and " + std::to_string(F)
                + " faces; at most " + std::to_string(kMaxForeignVertices) + " of each are taken";
        return false;
    }
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    for (uint64_t i = 0; i < positions.size(); ++i) {
        const double c = positions[i];
        if (!std::isfinite(c) || std::fabs(c) > kFloatMax) {
            error = "vertex " + std::to_string(i / 3) + " has a coordinate that is "
                    + (std::isnan(c) ? "NaN" : std::isinf(c) ? "infinite" : "beyond the float range");
            return false;
        }
    }
    for (uint64_t i = 0; i < triangles.size(); ++i) {
        const int64_t k = triangles[i];
        if (k < 0 || uint64_t(k) >= V) {
            error = "face " + std::to_string(i / 3) + " names vertex " + std::to_string(k) + " of "
                    + std::to_string(V);
            return false;
        }
    }
    MeshLook look;
    if (!LookOfArrays(lookIn, triangles, V, look, error))
        return false;
    auto data = std::make_shared<Data>();
    Mesh staging;
    staging.VertexCount = int32_t(V);
    staging.FaceCount = int32_t(F);
    if (!ReserveMesh(staging, data->platform, MeshArrays::All)) {
        error = "no memory for an object of " + std::to_string(V) + " vertices and " + std::to_string(F) + " faces";
        return false;
    }
    for (uint64_t i = 0; i < V; ++i)
        staging.Vertices[i] = {float(positions[3 * i]), float(positions[3 * i + 1]), float(positions[3 * i + 2])};
    for (uint64_t f = 0; f < F; ++f)
        staging.Faces[f] = {int32_t(triangles[3 * f]), int32_t(triangles[3 * f + 1]), int32_t(triangles[3 * f + 2])};
    staging.look = std::move(look);
    data->facts.format = "arrays";
    if (!FinishObject(*data, staging, error))
        return false;
    object.data_ = std::move(data);
    return true;
}

// ---------------------------------------------------------------- renderer

struct Renderer::State {
    std::shared_mutex lock;     // shared: the tables copied from it
    HeadlessPlatform headless;
    Platform platform = MakeHeadlessPlatform(headless);
    Workers workers;
    RenderConfig config;
    int threads = 1;
    int spanLanesChoice = 0;    // the constructor's `spanLanes`
    bool spanLanesKnown = false;    // config.spanLanes is the processor's answer
    ScreenBuffers screen;
    LayerPool layerPool;
    FaceBins faceBins;
    ButtonTable buttons;
    // Made at the first picture, each table only when a picture's model
    // reads it (the maps are left unwritten until then).
    std::unique_ptr<Materials> materials;
    std::unique_ptr<Lights> lights;
    bool tablesReady = false;
    uint64_t tablesSeed = 0;
    ModelTables built{};
    ViewState view;
    Mesh mesh;
    std::weak_ptr<const Object::Data> meshOf;     // the object whose copy `mesh` holds
    PatchSet patches;
    float texAreaCorners[2][2] = {};
    ExactPass exact;
    std::vector<uint8_t> drawn;         // per view pixel: written by the last frame
    FileColourCache fileColours;
    std::vector<uint8_t> samples;       // RGBA of the antialiasing samples

    ~State()
    {
        if (workers.threadCount > 0)
            StopWorkers(workers);
        ReleaseMesh(mesh, platform, MeshArrays::All);
        if (screen.FrameBuffer)
            ReleaseScreenBuffers(screen, platform);
        ReleasePages(platform, layerPool.slots);
        ReleaseFaceBins(faceBins, platform);
    }
};

int MeasureSpanLanes(int spanLanes, int model)
{
    if (model < 0 || model >= kModelCount || !DrawsWideSpans(model))
        return kFourLanes;
    return SpanLanesFor(spanLanes);
}

Renderer::Renderer(int threads, int spanLanes, bool spanLanesMeasured) : state_(std::make_unique<State>())
{
    State& s = *state_;
    int choice = threads;
    if (threads == kFixedSplit)
        choice = kFixedThreadCounts;
    else if (threads <= 0)
        choice = std::clamp(UsableCoreCount(), 1, kMaxThreadChoice);
    choice = std::min(choice, kMaxThreadChoice);
    s.threads = choice;
    ApplyThreadChoice(s.config, choice);
    // Four until a model with wide spans asks (the measure is no start-up cost).
    s.spanLanesChoice = spanLanes;
    s.spanLanesKnown = spanLanesMeasured || spanLanes == kFourLanes;
    s.config.spanLanes = spanLanesMeasured && spanLanes == kEightLanes ? kEightLanes : kFourLanes;
    InitButtonTable(s.buttons);
}

Renderer::~Renderer() = default;

namespace {

Workers* LendWorkers(Renderer::State& s, std::unique_lock<std::shared_mutex>& lent)
{
    std::unique_lock<std::shared_mutex> held(s.lock, std::try_to_lock);
    const int wanted = PoolThreadsFor(s.config);
    if (!held.owns_lock() || wanted == 0)
        return nullptr;
    if (s.workers.threadCount < wanted) {
        if (s.workers.threadCount > 0)
            StopWorkers(s.workers);
        StartWorkers(s.workers, wanted);
    }
    lent = std::move(held);
    return &s.workers;
}

} // namespace

int Renderer::Threads() const
{
    const State& s = *state_;
    return (s.workers.threadCount > 0 ? s.workers.threadCount : PoolThreadsFor(s.config)) + 1;
}

bool Renderer::CheckRequest(const Request& q, std::string& error)
{
    const auto fail = [&](const std::string& message) {
        error = message;
        return false;
    };
    if (q.width < kMinWidth || q.height < kMinHeight || q.width > kMaxSide || q.height > kMaxSide)
        return fail("the picture must be from " + std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight)
                    + " to " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide) + " pixels, not "
                    + std::to_string(q.width) + "x" + std::to_string(q.height));
    if (q.model < 0 || q.model >= kModelCount)
        return fail("the drawing model must be 0.." + std::to_string(kModelCount - 1) + ", not "
                    + std::to_string(q.model));
    if (q.frames < 0 || q.frames > kMaxFrames)
        return fail("frames must be 0.." + std::to_string(kMaxFrames));
    if (q.background > 0xFFFFFFu)
        return fail("the background is a colour 0xRRGGBB");
    if (q.antialias < 1 || q.antialias > kMaxAntialias)
        return fail("antialias wants 1.." + std::to_string(kMaxAntialias) + " (N x N samples a pixel), not "
                    + std::to_string(q.antialias));
    if (q.width * q.antialias > kMaxSide || q.height * q.antialias > kMaxSide)
        return fail("the picture times antialias must stay within " + std::to_string(kMaxSide) + " pixels a side");
    if (!(q.pointSize >= 0 && q.pointSize <= kMaxPointSize))
        return fail("the point size wants 0 (chosen from the picture) up to " + std::to_string(int(kMaxPointSize))
                    + " pixels");
    if (q.turntable < 0 || q.turntable > kMaxTurntable)
        return fail("a turntable has 0.." + std::to_string(kMaxTurntable) + " frames");
    if (q.turntable > 0 && (q.turntableFrame < 0 || q.turntableFrame >= q.turntable))
        return fail("the turntable's frame must be 0.." + std::to_string(q.turntable - 1) + ", not "
                    + std::to_string(q.turntableFrame));
    const Camera& c = q.camera;
    UpAxis up;
    if (!c.up.empty() && !ParseUpAxis(c.up, up))
        return fail("the up axis is one of +X, -X, +Y, -Y, +Z, -Z, not '" + c.up + "'");
    switch (c.kind) {
    case CameraKind::Turns: break;
    case CameraKind::LookAt:
    case CameraKind::Orbit:
        if (!AllFinite(c.eye, 3) || !AllFinite(c.target, 3) || !std::isfinite(c.azimuth)
            || !std::isfinite(c.elevation) || !std::isfinite(c.fovY))
            return fail("the camera's numbers must be finite");
        if (c.kind == CameraKind::Orbit ? c.fovY < 0 || c.fovY > 170 : !(c.fovY > 0 && c.fovY <= 170))
            return fail("the field of view wants more than 0 and at most 170 degrees");
        break;
    case CameraKind::Pinhole: break;        // the camera record checks the intrinsics and the matrix
    default: return fail("unknown camera kind");
    }
    return true;
}

namespace {

// The start-up tables, as the program makes them after its object.
void MakeTables(Renderer::State& s, uint64_t seed);

bool CopyObject(Renderer::State& s, const std::shared_ptr<const Object::Data>& object, std::string& error)
{
    // A freed object's address may come again: only a live one is the same.
    if (s.meshOf.lock() == object)
        return true;
    const Object::Data& d = *object;
    ReleaseMesh(s.mesh, s.platform, MeshArrays::All);
    s.mesh = Mesh{};
    s.meshOf.reset();
    Mesh copy;
    copy.VertexCount = d.mesh.VertexCount;
    copy.FaceCount = d.mesh.FaceCount;
    if (!ReserveMesh(copy, s.platform, MeshArrays::All)) {
        s.headless.messages.clear();
        error = "no memory for a copy of the object";
        return false;
    }
    copy.EdgeCount = d.mesh.EdgeCount;
    copy.look = d.mesh.look;
    copy.MergedVertexCount = d.mesh.MergedVertexCount;
    // The fresh arrays are zero: only what the load wrote is copied, so the
    // object's untouched pages (slack, the view arrays) are never faulted in.
    Mesh& from = const_cast<Mesh&>(d.mesh);     // only read: the slots are the same for both
    for (int a = 0; a < kMeshArrayCount; ++a)
        std::memcpy(*MeshArraySlot(copy, a), *MeshArraySlot(from, a),
                    std::min({copy.capacity[a], from.capacity[a], MeshArrayWrittenBytes(from, MeshArray(a))}));
    s.mesh = copy;
    s.meshOf = object;
    // Model 21's tables follow the object, as a program started on it has them.
    std::destroy_at(&s.fileColours);
    std::construct_at(&s.fileColours);
    return true;
}

} // namespace

namespace {

void MakeTables(Renderer::State& s, uint64_t seed)
{
    if (!s.materials) {
        s.materials.reset(new Materials);       // the maps are written before they are read
        s.lights.reset(new Lights);
    }
    Materials& m = *s.materials;
    Lights& l = *s.lights;
    InitLights(l);
    NormaliseShadowLight(l);
    m.RandomState = SeedFromTimeStamp(seed);
    NormaliseLightTable(l);
    NormaliseLightVectors(l);
    s.built = ModelTables{};
    s.tablesReady = true;
    s.tablesSeed = seed;
}

// The tables model `model` reads, as the start-up order makes them: the bump
// map's heights draw from the seed's first random numbers and (by texture)
// average a texture not filled yet.
void MakeModelTables(Renderer::State& s, int model)
{
    const ModelTables need = TablesOf(TraitsOf(model));
    Materials& m = *s.materials;
    Lights& l = *s.lights;
    if (need.envMap && !s.built.envMap && !CopyStartupEnvMap(l))
        BuildEnvMap(l, &s.workers);
    if (need.lightMap && !s.built.lightMap && !CopyStartupLightMap(l))
        BuildLightMap(l, &s.workers);
    if (need.bumpMap && !s.built.bumpMap) {
        const uint8_t bumps = ButtonState(s.buttons, Row::Bumps);
        if (bumps == State::BumpsTexture)
            std::memset(m.Texture, 0, sizeof m.Texture);
        m.RandomState = SeedFromTimeStamp(s.tablesSeed);
        BuildBumpMap(m, bumps);
        if (bumps == State::BumpsTexture && s.built.texture)
            FillStripes(m);
    }
    if (need.texture && !s.built.texture)
        FillStripes(m);
    s.built.envMap |= need.envMap;
    s.built.lightMap |= need.lightMap;
    s.built.bumpMap |= need.bumpMap;
    s.built.texture |= need.texture;
}

// Helpers for the picture's work, started at the first picture: no more
// than its regions can keep busy, nor than a band of kRowsPerHelper rows
// each, nor than the work asks for: a small object in a small picture is
// drawn sooner by the calling thread alone than with helpers started and
// waiting for it. A later picture that can use more starts the pool again
// larger. Timed frames measure the pool the thread choice asks for.
constexpr int kRowsPerHelper = 32;
constexpr int64_t kElementsPerHelper = 4096;        // faces and vertices
constexpr int64_t kPixelsPerHelper = 128 * 1024;

void StartHelpersFor(Renderer::State& s, int model, int width, int height, bool timed)
{
    const ModelTraits& traits = TraitsOf(model);
    const int tasks = std::max(DrawingRegions(traits, s.config), SplitFreeTasks(s.config, traits));
    const int64_t elements = int64_t(s.mesh.FaceCount) + int64_t(s.mesh.VertexCount);
    const int64_t work = std::max(elements / kElementsPerHelper, int64_t(width) * height / kPixelsPerHelper);
    const int wanted = timed ? PoolThreadsFor(s.config)
                             : int(std::min<int64_t>({PoolThreadsFor(s.config), tasks - 1,
                                                      height / kRowsPerHelper - 1, work}));
    if (wanted <= s.workers.threadCount)
        return;
    if (s.workers.threadCount > 0)
        StopWorkers(s.workers);
    StartWorkers(s.workers, wanted);
}

// The shared camera record's request for ours.
CameraRequest CameraRequestOf(const Camera& c)
{
    CameraRequest r;
    r.haveUp = !c.up.empty() && ParseUpAxis(c.up, r.up);
    switch (c.kind) {
    case CameraKind::Turns: break;
    case CameraKind::Orbit:
        r.orbit = true;
        r.azimuthDeg = float(c.azimuth);
        r.elevationDeg = float(c.elevation);
        r.haveFov = c.fovY > 0;
        r.fovDeg = float(c.fovY);
        break;
    case CameraKind::LookAt:
        r.lookAt = true;
        r.eye = {float(c.eye[0]), float(c.eye[1]), float(c.eye[2])};
        r.target = {float(c.target[0]), float(c.target[1]), float(c.target[2])};
        r.haveFov = true;
        r.fovDeg = float(c.fovY);
        break;
    case CameraKind::Pinhole:
        r.pinhole = true;
        r.intrinsics.fx = c.fx;
        r.intrinsics.fy = c.fy;
        r.intrinsics.cx = c.cx;
        r.intrinsics.cy = c.cy;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.intrinsics.worldToCamera[i][j] = c.worldToCamera[4 * i + j];
        break;
    }
    return r;
}

} // namespace

void Renderer::PrepareTables(const Request& q)
{
    State& s = *state_;
    std::lock_guard<std::shared_mutex> guard(s.lock);
    if (!s.tablesReady || s.tablesSeed != q.seed)
        MakeTables(s, q.seed);
    InitButtonTable(s.buttons);
    MakeModelTables(s, std::clamp(q.model, 0, kModelCount - 1));
}

bool Renderer::HasTables() const
{
    State& s = *state_;
    std::shared_lock<std::shared_mutex> guard(s.lock);
    return s.tablesReady;
}

void Renderer::CopyTablesFrom(const Renderer& other)
{
    if (&other == this)
        return;
    State& s = *state_;
    State& o = *other.state_;
    // Several renderers may copy from one at once.
    std::unique_lock<std::shared_mutex> mine(s.lock, std::defer_lock);
    std::shared_lock<std::shared_mutex> theirs(o.lock, std::defer_lock);
    std::lock(mine, theirs);
    if (!o.tablesReady)
        return;
    s.materials = std::make_unique<Materials>(*o.materials);
    s.lights = std::make_unique<Lights>(*o.lights);
    s.tablesReady = true;
    s.tablesSeed = o.tablesSeed;
    s.built = o.built;
}

bool Renderer::Render(const Object& object, const Request& q, Picture& picture, std::string& error)
{
    FrameTimes none;
    return Render(object, q, picture, error, none, 0);
}

bool Renderer::Render(const Object& object, const Request& q, Picture& picture, std::string& error,
                      FrameTimes& times, int timedFrames)
{
    if (!CheckRequest(q, error))
        return false;
    if (object.Empty()) {
        error = "the object is empty";
        return false;
    }
    State& s = *state_;
    std::lock_guard<std::shared_mutex> guard(s.lock);
    const std::shared_ptr<const Object::Data> held = object.data_;
    const Object::Data& d = *held;
    s.headless.messages.clear();

    // Drawn at N x N samples a pixel, averaged into the picture at the end.
    const int N = q.antialias;
    const int sw = q.width * N, sh = q.height * N;
    const int W = (sw + 3) & ~3, H = (sh + 1) & ~1;
    if (s.screen.W != W || s.screen.H != H) {
        if (s.screen.FrameBuffer)
            ReleaseScreenBuffers(s.screen, s.platform);
        s.screen = ScreenBuffers{};
        if (!ReserveScreenBuffers(s.screen, s.platform, W, H, kTitleStripRows)) {
            s.screen = ScreenBuffers{};
            s.headless.messages.clear();
            error = "no memory for a " + std::to_string(W) + "x" + std::to_string(H) + " view";
            return false;
        }
    } else {
        // As a program started afresh holds them: what one picture leaves
        // must not show in the next.
        const size_t n = size_t(W) * size_t(H);
        std::memset(s.screen.FrameBuffer, 0, n * sizeof(uint32_t));
        std::memset(s.screen.PeelBuffer, 0, n);
        if (q.frames == 0)
            std::memset(s.screen.ZBuffer, 0, n * sizeof(uint32_t));
        s.screen.FloorKept = false;
        ForgetDrawnArea(s.screen);
    }
    if (!s.tablesReady || s.tablesSeed != q.seed)
        MakeTables(s, q.seed);
    if (!CopyObject(s, held, error))
        return false;

    // Model 21 is the view's own switch; "dr. model" keeps its start state then.
    InitButtonTable(s.buttons);
    StartHelpersFor(s, q.model, W, H, timedFrames > 0);
    if (!s.spanLanesKnown && DrawsWideSpans(q.model)) {
        ApplySpanLanesChoice(s.config, s.spanLanesChoice);
        s.spanLanesKnown = true;
    }
    MakeModelTables(s, q.model);
    s.view = ViewState{};
    if (q.model == kFileColoursModel)
        s.view.fileColours = true;
    else
        RowOf(s.buttons, Row::DrawModel).state = uint8_t(q.model);
    s.texAreaCorners[0][0] = kTexAreaInset;
    s.texAreaCorners[0][1] = kTexAreaInset;
    s.texAreaCorners[1][0] = float(W) - kTexAreaInset;
    s.texAreaCorners[1][1] = float(H) - kTexAreaInset;
    const int x0 = (W - sw) / 2, y0 = (H - sh) / 2;
    s.fileColours.pointSize = q.pointSize * float(N);

    // An object of the classic formats keeps its classic view when asked:
    // no camera, no up axis, turntables by TurnY.
    const bool classic = q.haveClassicTurn && d.mesh.look.source == ObjectSource::Native;
    const Camera aim = classic ? Camera{} : q.camera;
    uint32_t turn[3];
    std::copy(classic ? q.classicTurn : q.turn, (classic ? q.classicTurn : q.turn) + 3, turn);
    const bool byTurns = classic || q.turntableTurns;
    const bool orbits = q.turntable > 0 && !byTurns;
    if (q.turntable > 0 && byTurns) {
        // round(256 k / N), halves up
        const uint64_t k = uint64_t(q.turntableFrame), n = uint64_t(q.turntable);
        turn[0] += uint32_t((256 * k * 2 + n) / (2 * n));
    }
    s.view.haveUp = !aim.up.empty() && ParseUpAxis(aim.up, s.view.up);

    // The camera: the design's turns, or a pose of the shared camera record.
    const bool turns = aim.kind == CameraKind::Turns && !orbits;
    const float zoom = q.fit ? FitZoom(s.mesh, sw, sh) : float(H / 2);
    s.view.ZoomScale = zoom;
    CameraPose pose;
    if (turns) {
        // The last frame's turn about the fitted origin.
        ViewState last;
        last.TurnY = turn[0] + uint32_t(q.frames > 0 ? q.frames - 1 : 0) * ButtonState(s.buttons, Row::RunStop);
        last.TurnX = turn[1];
        last.TurnZ = turn[2];
        last.haveUp = s.view.haveUp;
        last.up = s.view.up;
        const Mat3 turning = ViewTurningMatrix(last, s.mesh.look);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                pose.linear[i][j] = pose.normals[i][j] = turning.m[3 * j + i];
        pose.fx = pose.fy = zoom;
        pose.cx = float(W / 2 - x0);
        pose.cy = float(H / 2 - y0);
    } else {
        CameraFrame frame;
        frame.width = sw;
        frame.height = sh;
        frame.zoom = zoom;
        frame.radius = d.fittedRadius > 0 ? d.fittedRadius : 1;
        frame.placement = d.placement;
        frame.up = UpAxisOf(d.mesh.look);
        const char* why = "";
        CameraRequest r = CameraRequestOf(aim);
        if (orbits) {
            if (!r.orbit) {
                r.orbit = true;
                r.elevationDeg = ::kTurntableElevation;
            }
            r = TurntableRequest(r, q.turntableFrame, q.turntable);
        }
        if (r.pinhole) {
            // The intrinsics are in pixels of the picture, the samples N times finer.
            r.intrinsics.fx *= N;
            r.intrinsics.fy *= N;
            r.intrinsics.cx = (r.intrinsics.cx + 0.5) * N - 0.5;
            r.intrinsics.cy = (r.intrinsics.cy + 0.5) * N - 0.5;
        }
        if (!ResolveCamera(r, frame, pose, why)) {
            error = why;
            return false;
        }
        if (pose.perspective && !(q.drawNear && !q.depth && !q.ids)) {
            // The frame has no clipping: every vertex must lie beyond the near plane.
            for (int32_t i = 0; i < s.mesh.VertexCount; ++i) {
                Float3 p;
                if (!ProjectPoint(pose, s.mesh.Vertices[i], p)) {
                    error = "the object reaches behind the camera (or nearer than " + std::to_string(kNearFraction)
                            + " of its radius)";
                    return false;
                }
            }
        }
    }

    FrameRecords records{&s.mesh,
                         &s.view,
                         &s.buttons,
                         s.lights.get(),
                         s.materials.get(),
                         &s.screen,
                         &s.workers,
                         &s.layerPool,
                         &s.faceBins,
                         &s.platform,
                         &s.config,
                         &s.patches,
                         s.texAreaCorners,
                         {W / 2, H / 2},
                         FrameEdit{},
                         turns ? nullptr : &pose,
                         {x0, y0},
                         &s.fileColours};
    s.view.TurnY = turn[0];
    s.view.TurnX = turn[1];
    s.view.TurnZ = turn[2];
    // The main loop's turns: a frame, then the rotation's step about y (which
    // a camera's frame does not follow).
    for (int i = 0; i < q.frames; ++i) {
        DrawFrame(records);
        s.view.TurnY = (s.view.TurnY + ButtonState(s.buttons, Row::RunStop)) & kTurnMask;
    }
    if (!s.headless.messages.empty()) {
        // Model 20's layers or the face bins could not be had.
        error = JoinMessages(s.headless, "the frame failed");
        return false;
    }

    picture.width = q.width;
    picture.height = q.height;
    picture.alpha = q.transparent;
    picture.rgba.resize(size_t(q.width) * size_t(q.height) * 4);
    std::vector<uint8_t>& samples = N > 1 ? s.samples : picture.rgba;
    samples.resize(size_t(sw) * size_t(sh) * 4);
    const bool marks = q.transparent || q.haveBackground;
    s.drawn.resize(size_t(W) * size_t(H));
    if (marks && q.frames > 0)
        MarkDrawnPixels(s.screen, q.model, s.drawn.data());
    const uint32_t empty = q.haveBackground ? q.background : 0;
    const uint8_t emptyAlpha = q.transparent ? 0 : 255;
    for (int y = 0; y < sh; ++y) {
        const size_t from = size_t(y + y0) * size_t(W) + size_t(x0);
        uint8_t* row = samples.data() + size_t(y) * size_t(sw) * 4;
        for (int x = 0; x < sw; ++x) {
            const size_t i = from + size_t(x);
            const bool drawn = !marks || (q.frames > 0 && s.drawn[i] != 0);
            const uint32_t c = drawn ? s.screen.FrameBuffer[i] : empty;
            row[4 * x] = uint8_t(c >> 16);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c);
            row[4 * x + 3] = drawn ? 255 : emptyAlpha;
        }
    }
    if (N > 1)
        AverageSampleBlocks(samples.data(), sw, N, picture.rgba.data(), picture.width, picture.height);

    // The picture's camera in the object's own units: fitted = (own - centre)
    // scale. A pinhole's camera space is in them already; the others' is in
    // fitted units, so it is divided by the scale (which leaves a perspective
    // picture's points where they are, and scales an orthographic focal length).
    const double scale = d.placement.scale;
    const double unit = aim.kind == CameraKind::Pinhole ? 1 : 1 / scale;
    const double centre[3] = {d.placement.centre.x, d.placement.centre.y, d.placement.centre.z};
    // Without perspective the eye is put twice the fitted radius before the
    // object's centre, so every depth is positive (the picture is the same).
    const double ahead = pose.perspective ? 0 : 2 * double(d.fittedRadius > 0 ? d.fittedRadius : 1);
    const double shift[3] = {pose.translation.x, pose.translation.y, pose.translation.z + ahead};
    picture.perspective = pose.perspective;
    picture.fx = (pose.perspective ? pose.fx : pose.fx / unit) / N;
    picture.fy = (pose.perspective ? pose.fy : pose.fy / unit) / N;
    picture.cx = N > 1 ? (pose.cx + 0.5) / N - 0.5 : pose.cx;
    picture.cy = N > 1 ? (pose.cy + 0.5) / N - 0.5 : pose.cy;
    for (int i = 0; i < 3; ++i) {
        double t = shift[i] * unit;
        for (int j = 0; j < 3; ++j) {
            picture.worldToCamera[4 * i + j] = double(pose.linear[i][j]) * scale * unit;
            t -= double(pose.linear[i][j]) * scale * unit * centre[j];
        }
        picture.worldToCamera[4 * i + 3] = t;
    }
    picture.worldToCamera[12] = picture.worldToCamera[13] = picture.worldToCamera[14] = 0;
    picture.worldToCamera[15] = 1;

    picture.depth.clear();
    picture.ids.clear();
    if (q.depth || q.ids) {
        ExactCamera camera;
        camera.perspective = pose.perspective;
        camera.fx = picture.fx;
        camera.fy = picture.fy;
        camera.cx = picture.cx;
        camera.cy = picture.cy;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                camera.r[3 * i + j] = pose.linear[i][j] * unit;
            camera.t[i] = shift[i] * unit;
        }
        DrawExactPass(s.exact, s.mesh, camera, q.width, q.height, s.workers, s.workers.threadCount + 1,
                      q.depth ? &picture.depth : nullptr, q.ids ? &picture.ids : nullptr);
    }

    times.milliseconds.resize(size_t(std::max(timedFrames, 0)));
    for (int i = 0; i < timedFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        DrawFrame(records);
        const auto t1 = std::chrono::steady_clock::now();
        if (turns)
            s.view.TurnY = (s.view.TurnY + ButtonState(s.buttons, Row::RunStop)) & kTurnMask;
        times.milliseconds[size_t(i)] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    times.regions = FaceDrawingRegions(s.config, TraitsOf(q.model), s.mesh.FaceCount);
    times.threads = s.workers.threadCount + 1;
    return true;
}

} // namespace quarvel
