// The job runner: objects in turn, their pictures, progress and facts.
#include "job_run.h"

#include "picture.h"
#include "picture_files.h"

#include "io/file_formats.h"
#include "io/foreign_formats.h"
#include "platform/platform_scripted.h"
#include "shell/layout.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/startup.h"
#include "shell/program.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// Takes a job's objects through their pictures and folds the results into one exit code. RunBatch
// hands each input to the caller's function in an ObjectRun that points at the job, the progress
// line and the materials cache shared by all inputs. That function calls PrepareObjectMaterials
// before anything alters the materials, PrepareJobView before the first turn, and then
// RunPictures, which turns, captures and writes, and checks a single picture against the
// reference. PrintError and ReportFailedObject take the progress line off the terminal first,
// since both write to stderr.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr double kRedrawSeconds = 0.1;

// Steady time, not wall-clock time: setting the system clock during a run cannot bend the rate or
// the time left.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PrintError(const ObjectRun& run, const std::string& message, Progress* progress)
{
    SettleWrites(run);
    if (progress)
        progress->Clear();
    if (run.batch)
        std::fprintf(stderr, "quarvel-render: %s: %s\n", run.object.c_str(), message.c_str());
    else
        std::fprintf(stderr, "quarvel-render: %s\n", message.c_str());
}

// Marks differing pixels red over a faint grey copy of the reference.
Picture DiffPicture(const Picture& picture, const Picture& reference)
{
    // Both pictures must have the same size, as the loop indexes them together; CheckReference has
    // compared the sizes before it calls this.
    Picture diff;
    diff.width = picture.width;
    diff.height = picture.height;
    diff.pixels.resize(picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t a = picture.pixels[i], b = reference.pixels[i];
        // Whole pixels are compared, so a difference in alpha alone is marked red too.
        if (a != b) {
            diff.pixels[i] = 0xFFFF0000u;
            continue;
        }
        // The mean of the three colours, quartered and lifted by 0x40, stays within 0x40..0x7F:
        // black gives 64, white 64 + 255 / 4 = 127. Equal areas thus stay dim and cannot be taken
        // for the red marks.
        const uint32_t grey = 0x40 + (((a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF)) / 3) / 4;
        diff.pixels[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    return diff;
}

// Pictures of different sizes side by side: the picture on the left, the
// reference on the right, black where neither reaches.
Picture SideBySide(const Picture& picture, const Picture& reference)
{
    Picture both;
    both.width = picture.width + reference.width;
    both.height = std::max(picture.height, reference.height);
    both.pixels.assign(size_t(both.width) * size_t(both.height), 0xFF000000u);
    const auto place = [&](const Picture& from, int x0) {
        for (int y = 0; y < from.height; ++y)
            for (int x = 0; x < from.width; ++x)
                both.pixels[size_t(y) * size_t(both.width) + size_t(x0 + x)]
                    = from.pixels[size_t(y) * size_t(from.width) + size_t(x)] | 0xFF000000u;
    };
    place(picture, 0);
    place(reference, picture.width);
    return both;
}

bool WriteDiff(const Picture& diff, ObjectRun& run)
{
    std::string error;
    if (WritePicture(run.job->diff, OutputKind::Png, diff, -1, error))
        return true;
    PrintError(run, error, run.progress);
    return false;
}

int CheckReference(const Picture& picture, ObjectRun& run)
{
    const RenderJob& job = *run.job;
    Picture reference;
    std::string error;
    if (!ReadPng(job.reference, reference, error)) {
        PrintError(run, error, run.progress);
        return kExitFailure;
    }
    if (reference.width != picture.width || reference.height != picture.height) {
        PrintError(run,
                   "the reference " + job.reference + " is " + std::to_string(reference.width) + "x"
                       + std::to_string(reference.height) + ", the picture " + std::to_string(picture.width) + "x"
                       + std::to_string(picture.height),
                   run.progress);
        if (!job.diff.empty() && !WriteDiff(SideBySide(picture, reference), run))
            return kExitFailure;
        return kExitReferenceDiffers;
    }
    // An opaque picture compares with the reference's alpha as 255.
    uint64_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t a = picture.pixels[i], b = reference.pixels[i];
        if (a == b)
            continue;
        ++differing;
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    std::printf("reference differing_pixels=%llu max_channel_difference=%d\n", (unsigned long long)differing, largest);
    if (!job.diff.empty() && !WriteDiff(DiffPicture(picture, reference), run))
        return kExitFailure;
    return differing > job.tolerance ? kExitReferenceDiffers : kExitOk;
}

// The turns of one picture from the given pose, on a view cleared as at start-up.
void DrawPicture(Program& p, const PictureTurns& turns, uint32_t turnYOffset, bool clearFirst)
{
    if (clearFirst) {
        std::memset(p.screen.FrameBuffer, 0, size_t(p.screen.W) * size_t(p.screen.H) * sizeof(uint32_t));
        ForgetDrawnArea(p.screen);
    }
    p.view.TurnY = turns.turn[0] + turnYOffset;
    p.view.TurnX = turns.turn[1];
    p.view.TurnZ = turns.turn[2];
    for (long i = 0; i < turns.frames; ++i)
        RunTurn(p);
}

} // namespace

PictureWriter::PictureWriter(int threads) : limit_(size_t(std::max(threads, 1)) * 2)
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        threads_.emplace_back([this] { Encode(); });
}

PictureWriter::~PictureWriter()
{
    Settle();
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void PictureWriter::Add(std::string path, OutputKind kind, Picture picture, int webpQuality, std::string object)
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return writes_.size() - next_ < limit_; });
    Write& w = writes_.emplace_back();
    w.path = std::move(path);
    w.object = std::move(object);
    w.kind = kind;
    w.picture = std::move(picture);
    w.quality = webpQuality;
    changed_.notify_all();
}

void PictureWriter::Encode()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || next_ < writes_.size(); });
        if (next_ >= writes_.size())
            return;
        Write& w = writes_[next_++];        // a deque keeps its elements where they are
        if (w.done)
            continue;                       // written ahead
        guard.unlock();
        std::string error = w.bytes.error;
        const bool ok = !w.encoded          ? WritePicture(w.path, w.kind, w.picture, w.quality, error)
                        : w.bytes.outcome ? w.bytes.outcome(error)
                                          : w.bytes.ok && (w.bytes.written || WriteEncoded(w.path, w.bytes.bytes, error));
        guard.lock();
        w.ok = ok;
        w.error = std::move(error);
        w.done = true;
        w.picture = Picture{};
        w.bytes = EncodedPicture{};
        changed_.notify_all();
    }
}

void PictureWriter::AddEncoded(std::string path, EncodedPicture encoded, std::string object)
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return writes_.size() - next_ < limit_; });
    Write& w = writes_.emplace_back();
    w.path = std::move(path);
    w.object = std::move(object);
    w.kind = OutputKind::None;
    w.quality = 0;
    w.encoded = true;
    w.bytes = std::move(encoded);
    if (w.bytes.written && !w.bytes.outcome) {
        // Only its outcome, to be reported in turn: no thread need take it.
        w.ok = w.bytes.ok;
        w.error = std::move(w.bytes.error);
        w.done = true;
        if (next_ + 1 == writes_.size())
            ++next_;
        return;
    }
    changed_.notify_all();
}

void PictureWriter::Settle()
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] {
        for (const Write& w : writes_)
            if (!w.done)
                return false;
        return true;
    });
    Report();
    changed_.notify_all();
}

void PictureWriter::Say(std::string text)
{
    std::lock_guard<std::mutex> guard(lock_);
    said_.emplace_back(reported_ + writes_.size(), std::move(text));
    Report();
}

// Only the batch's own thread reports: its other messages come after a Settle.
void PictureWriter::Report()
{
    for (;;) {
        for (; !said_.empty() && said_.front().first <= reported_; said_.pop_front())
            std::fputs(said_.front().second.c_str(), stderr);
        if (writes_.empty() || !writes_.front().done)
            return;
        const Write& w = writes_.front();
        if (!w.ok) {
            failed_ = true;
            std::fprintf(stderr, "quarvel-render: %s: %s\n", w.object.c_str(), w.error.c_str());
        }
        writes_.pop_front();        // done, so taken: no thread holds it
        --next_;
        ++reported_;
    }
}

bool PictureWriter::Failed()
{
    std::lock_guard<std::mutex> guard(lock_);
    return failed_;
}

void SettleWrites(const ObjectRun& run)
{
    if (run.writer)
        run.writer->Settle();
}

Progress::Progress(const RenderJob& job, long total)
    : shown_(!job.quiet && total > 1 && isatty(STDERR_FILENO)), total_(total), start_(Now())
{
}

Progress::~Progress()
{
    // Ends the line still standing on the terminal, so that the next output starts on a fresh one;
    // after Clear there is nothing to end.
    if (drawn_)
        std::fputc('\n', stderr);
}

// Counts always, draws at most every 0.1 s. With a picture each 0.04 s the first step draws, the
// next two are held back and the fourth, 0.12 s later, draws again. The last picture is drawn
// regardless, so the line ends on the full count.
void Progress::Step()
{
    ++done_;
    if (!shown_)
        return;
    const double now = Now();
    if (done_ < total_ && lastDraw_ >= 0 && now - lastDraw_ < kRedrawSeconds)
        return;
    lastDraw_ = now;
    Draw();
}

// Brings the count up to `done` and never back. If an object of 36 pictures fails after 10,
// Reach(36) sets 35 and Step makes it 36; if all were counted already, nothing happens.
void Progress::Reach(long done)
{
    if (done > done_) {
        done_ = done - 1;
        Step();
    }
}

void Progress::Clear()
{
    if (drawn_) {
        // Back to the first column, then erase to the end of the line. The -1 below lifts the time
        // limit, so the next Step puts the line back at once.
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
        lastDraw_ = -1;
    }
}

void Progress::Draw()
{
    // The time left assumes the average rate so far: 30 of 120 pictures in 20 s is 1.5/s, and the
    // other 90 take 60 s, shown as 1:00. A rate of zero shows 0:00 instead of dividing by it.
    const double elapsed = Now() - start_;
    const double rate = elapsed > 0 ? double(done_) / elapsed : 0;
    const long left = rate > 0 ? long((double(total_ - done_) / rate) + 0.5) : 0;
    std::fprintf(stderr, "\r\033[K%ld / %ld pictures, %.1f/s, %ld:%02ld left", done_, total_, rate, left / 60,
                 left % 60);
    std::fflush(stderr);
    drawn_ = true;
}

void PrepareObjectMaterials(Program& p, ObjectRun& run)
{
    MaterialsCache* cache = run.materials;
    // A lone object has nobody to share with, so it skips the cost of the copies.
    if (!cache || !run.batch) {
        PrepareMaterials(p);
        return;
    }
    if (!cache->ready) {
        PrepareMaterials(p);
        // Copied before the caller presses any button, so later objects do not inherit what the
        // first one's presses do to the materials.
        cache->materials = std::make_unique<Materials>(p.materials);
        cache->lights = std::make_unique<Lights>(p.lights);
        cache->ready = true;
        return;
    }
    // The rest of PrepareMaterials: the panel as start-up draws it.
    p.materials = *cache->materials;
    p.lights = *cache->lights;
    RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

bool NeedsPictureJob(const RenderJob& job)
{
    const std::string& out = job.out;
    return job.width != 0 || job.fit || job.haveBackground || job.transparent || job.turntable > 0
           || WantsCamera(job.camera)
           || !job.reference.empty() || out == "-" || out.find("{name}") != std::string::npos;
}

void PrepareJobView(Program& p, const RenderJob& job)
{
    const int width = job.width ? job.width * job.antialias : p.screen.W;
    const int height = job.height ? job.height * job.antialias : p.screen.H;
    if (job.fit)
        p.view.ZoomScale = FitZoom(p, width, height);
    p.fileColours.pointSize = job.pointSize * float(job.antialias);
    p.view.haveUp = job.camera.haveUp;
    p.view.up = job.camera.up;
}

bool OrbitsTurntable(const RenderJob& job) { return job.turntable > 0 && !job.sawTurn; }

bool AimCamera(Program& p, const RenderJob& job, const CameraRequest& request, std::string& error)
{
    const PictureCrop crop = CropFor(p, job);
    CameraFrame frame;
    frame.width = crop.width;
    frame.height = crop.height;
    frame.zoom = p.view.ZoomScale;
    float radius2 = 0;
    for (int32_t i = 0; i < p.mesh.VertexCount; ++i) {
        const Float3 v = p.mesh.Vertices[i];
        radius2 = std::max(radius2, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    frame.radius = radius2 > 0 ? std::sqrt(radius2) : 1.f;
    frame.placement = PlacementForBounds(p.file.boundsBeforeFit[0], p.file.boundsBeforeFit[1]);
    frame.up = UpAxisOf(p.mesh.look);
    CameraRequest r = request;
    if (r.pinhole) {
        // The intrinsics are in pixels of the picture, the samples N times finer.
        const double n = job.antialias;
        r.intrinsics.fx *= n;
        r.intrinsics.fy *= n;
        r.intrinsics.cx = (r.intrinsics.cx + 0.5) * n - 0.5;
        r.intrinsics.cy = (r.intrinsics.cy + 0.5) * n - 0.5;
    }
    const char* why = "";
    if (!ResolveCamera(r, frame, p.view.camera, why)) {
        error = std::string("the camera cannot be placed: ") + why;
        return false;
    }
    p.view.haveCamera = true;
    p.view.cameraOrigin[0] = crop.x0;
    p.view.cameraOrigin[1] = crop.y0;
    return true;
}

void JobPictureSize(const RenderJob& job, int& width, int& height)
{
    if (job.width != 0) {
        width = job.width;
        height = job.height;
        return;
    }
    Layout layout;
    ComputeLayout(layout, job.screenWidth, job.screenHeight);     // checked by the option parser
    width = layout.ViewWidth;
    height = layout.ViewHeight;
}

std::string SinglePicturePath(const RenderJob& job, const std::string& object)
{
    return ExpandOutputName(job.out, OutputNameOf(object), 0, 1);
}

int RunPictures(const DrawJobPicture& draw, ObjectRun& run)
{
    const RenderJob& job = *run.job;
    const std::string& out = job.out;
    const OutputKind kind = out.empty() ? OutputKind::None : OutputKindFor(out, job);
    const std::string stem = OutputNameOf(run.object);
    std::string error;
    Picture picture;
    const bool deferred = run.writer && job.turntable == 0 && job.reference.empty() && kind != OutputKind::None;
    if (!deferred)
        SettleWrites(run);
    if (deferred && run.encoded) {
        run.writer->AddEncoded(SinglePicturePath(job, run.object), std::move(*run.encoded), run.object);
        if (run.progress)
            run.progress->Step();
        return kExitOk;
    }
    if (job.turntable == 0) {
        if (!draw(0, 0, picture, error)) {
            PrintError(run, error, run.progress);
            return kExitFailure;
        }
        if (deferred) {
            run.writer->Add(SinglePicturePath(job, run.object), kind, std::move(picture), job.webpQuality, run.object);
        } else if (kind != OutputKind::None
            && !WritePicture(SinglePicturePath(job, run.object), kind, picture, job.webpQuality, error)) {
            PrintError(run, error, run.progress);
            return kExitFailure;
        }
        if (run.progress)
            run.progress->Step();
        return job.reference.empty() ? kExitOk : CheckReference(picture, run);
    }
    const bool animated = kind == OutputKind::WebP || kind == OutputKind::Apng;
    int width, height;
    JobPictureSize(job, width, height);
    const std::string animationPath = ExpandOutputName(out, stem, 0, 1);
    std::unique_ptr<AnimationWriter> animation;
    if (animated
        && !(animation = MakeAnimationWriter(animationPath, kind, width, height, job.turntable, job, error))) {
        PrintError(run, error, run.progress);
        return kExitFailure;
    }
    for (int k = 0; k < job.turntable; ++k) {
        if (!draw(k, TurntableStep(k, job.turntable), picture, error)) {
            PrintError(run, error, run.progress);
            return kExitFailure;
        }
        const bool ok = animated ? animation->Add(picture, error)
                                 : WritePicture(ExpandOutputName(out, stem, k, job.turntable), kind, picture,
                                                job.webpQuality, error);
        if (!ok) {
            PrintError(run, error, run.progress);
            return kExitFailure;
        }
        if (run.progress)
            run.progress->Step();
    }
    if (animated && !animation->Finish(error)) {
        PrintError(run, error, run.progress);
        return kExitFailure;
    }
    return kExitOk;
}

int RunPictures(Program& p, const PictureTurns& turns, ObjectRun& run)
{
    const RenderJob& job = *run.job;
    // Without --turn a turntable turns about the object's up axis (the
    // camera's orbit, seen from --elevation or kTurntableElevation); with it,
    // the classic turns of TurnY.
    CameraRequest orbit = job.camera;
    if (OrbitsTurntable(job) && !orbit.orbit) {
        orbit.orbit = true;
        orbit.elevationDeg = kTurntableElevation;
    }
    bool first = true;
    return RunPictures(
        [&](int frame, uint32_t turnYOffset, Picture& picture, std::string& error) {
            if (OrbitsTurntable(job)) {
                if (!AimCamera(p, job, TurntableRequest(orbit, frame, job.turntable), error))
                    return false;
                turnYOffset = 0;
            } else if (first && WantsCamera(job.camera) && !AimCamera(p, job, job.camera, error)) {
                return false;
            }
            DrawPicture(p, turns, turnYOffset, !first);
            first = false;
            CapturePicture(p, job, picture);
            return true;
        },
        run);
}

int ReportFailedObject(const ScriptedPlatform& script, const ObjectRun& run)
{
    if (run.batch) {
        if (run.progress)
            run.progress->Clear();
        if (script.errors.empty())
            std::fprintf(stderr, "quarvel-render: %s: cannot be drawn\n", run.object.c_str());
        for (size_t i = 0; i < script.errors.size(); ++i) {
            std::fprintf(stderr, "quarvel-render: %s: %s\n", run.object.c_str(), script.errors[i].c_str());
            if (i < script.errorDetails.size() && !script.errorDetails[i].empty())
                std::fprintf(stderr, "quarvel-render: %s\n", script.errorDetails[i].c_str());
        }
    }
    // A consumer of --info --json gets one line per object, failed ones too.
    if (run.job && run.job->info && run.job->json) {
        std::string message = script.errors.empty() ? std::string("cannot be drawn") : script.errors.back();
        if (!script.errorDetails.empty() && !script.errorDetails.back().empty())
            message += "\n" + script.errorDetails.back();
        PrintFailedInfoJson(run.object, message);
    }
    return kExitFailure;
}

void PrintFailedInfoJson(const std::string& object, const std::string& message)
{
    // What happened when it was said (its line names the object: the name
    // is left out here), else the message itself.
    const size_t cut = message.find('\n');
    std::string error = cut == std::string::npos ? message : message.substr(cut + 1);
    const std::string named = object + ": ";
    if (error.compare(0, named.size(), named) == 0)
        error.erase(0, named.size());
    const nlohmann::ordered_json failed = {{"file", object}, {"error", error}};
    const std::string line = failed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", line.c_str());
}

// What of a look the file brought, for --json: texture coordinates,
// colours (per corner or per point), materials and textures by count,
// whether it is points only, and the up axis it names (null when none).
nlohmann::ordered_json CarriedFacts(const InfoFacts& f)
{
    static constexpr const char* kAxes[] = {nullptr, "+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    const char* up = uint8_t(f.up) < std::size(kAxes) ? kAxes[uint8_t(f.up)] : nullptr;
    return {
        {"texture_coordinates", f.textureCoordinates},
        {"colours", f.colours},
        {"materials", f.materials},
        {"textures", f.textures},
        {"points", f.points},
        {"up", up ? nlohmann::ordered_json(up) : nlohmann::ordered_json(nullptr)},
    };
}

InfoFacts InfoFactsOf(const Program& p, const ObjectRun& run)
{
    InfoFacts facts;
    facts.format = FormatNameOf(p.file.Kind, p.file.foreign, p.file.FileImage, run.object);
    facts.vertices = p.mesh.VertexCount;
    facts.faces = p.mesh.FaceCount;
    facts.edges = p.mesh.EdgeCount;
    facts.merged = p.mesh.MergedVertexCount;
    const MeshLook& look = p.mesh.look;
    facts.textureCoordinates = !look.cornerUvs.empty();
    facts.colours = !look.cornerColours.empty() || !look.pointColours.empty();
    facts.points = IsPointObject(p.mesh);
    facts.materials = look.materials.size();
    facts.textures = look.textures.size();
    facts.up = look.up;
    const Float3* b = p.file.boundsBeforeFit;
    for (int i = 0; i < 3; ++i) {
        facts.boundsMin[i] = (&b[0].x)[i];
        facts.boundsMax[i] = (&b[1].x)[i];
    }
    return facts;
}

void PrintInfo(const InfoFacts& f, const ObjectRun& run)
{
    if (!run.job->json) {
        std::printf("vertices %d faces %d edges %d merged %d\n", f.vertices, f.faces, f.edges, f.merged);
        return;
    }
    const float* lo = f.boundsMin;
    const float* hi = f.boundsMax;
    const nlohmann::ordered_json facts = {
        {"file", run.object},
        {"format", f.format},
        {"vertices", f.vertices},
        {"faces", f.faces},
        {"edges", f.edges},
        {"merged", f.merged},
        {"bounds", {{"min", {lo[0], lo[1], lo[2]}}, {"max", {hi[0], hi[1], hi[2]}}}},
        {"load_ms", run.loadMilliseconds},
        {"carries", CarriedFacts(f)},
    };
    // File names need not be UTF-8: stray bytes become U+FFFD rather than an exception.
    const std::string line = facts.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", line.c_str());
}

int RunBatch(const RenderJob& job, const std::function<int(const std::string&, ObjectRun&)>& runObject,
             PictureWriter* writer)
{
    const bool namedOutputs = NamedOutputs(job);
    const long pictures = long(job.inputs.size()) * std::max(1, job.turntable);
    Progress progress(job, pictures);
    MaterialsCache materials;
    int result = kExitOk;
    const long perObject = std::max(1, job.turntable);
    const bool batch = job.inputs.size() > 1;
    std::map<std::string, std::string> firstWithName;       // {name} -> the input that had it
    for (size_t i = 0; i < job.inputs.size(); ++i) {
        const std::string& object = job.inputs[i];
        ObjectRun run;
        run.job = &job;
        run.object = object;
        run.index = i;
        run.batch = batch;
        run.progress = &progress;
        run.materials = &materials;
        run.writer = writer;
        int code;
        const auto named = batch && namedOutputs ? firstWithName.try_emplace(OutputNameOf(object), object)
                                                 : std::pair{firstWithName.end(), true};
        if (!named.second) {
            PrintError(run, "skipped: its files would replace those of " + named.first->second, &progress);
            code = kExitFailure;
        } else {
            code = runObject(object, run);
        }
        progress.Reach(long(i + 1) * perObject);     // a failed object counts as done
        if (code == kExitReferenceDiffers && result == kExitOk)
            result = code;
        else if (code != kExitOk)
            result = kExitFailure;
    }
    if (writer) {
        writer->Settle();
        if (writer->Failed())
            result = kExitFailure;
    }
    return result;
}
