// quarvel-render's jobs on the engine.
#include "engine_run.h"

#include "engine_picture.h"
#include "picture_files.h"
#include "platform/pages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// Inputs loaded ahead of the one drawn: enough imports at once to keep the
// cores busy while one is drawn, few enough objects held at once.
constexpr int kLookAheadObjects = 8;
constexpr int kLoaderThreads = 8;
// Drawing several at once, the objects taken in order: a slow one must not
// hold the others' renderers idle, so the look-ahead is a few per renderer.
constexpr int kAheadPerDrawer = 6;
constexpr int kMostAhead = 48;      // what the objects held may take, however many cores
constexpr int kWriterThreads = 8;

const char* UpName(UpAxis up)
{
    static constexpr const char* kAxes[] = {"", "+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    return uint8_t(up) < std::size(kAxes) ? kAxes[uint8_t(up)] : "";
}

bool OrbitsTurntable(const RenderJob& job) { return job.turntable > 0 && !job.sawTurn; }

// The job's camera options as the engine's camera.
quarvel::Camera CameraOf(const RenderJob& job)
{
    const CameraRequest& r = job.camera;
    quarvel::Camera c;
    if (r.pinhole) {
        const PinholeCamera& k = r.intrinsics;
        double w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = k.worldToCamera[i / 4][i % 4];
        c = quarvel::Camera::FromIntrinsics(k.fx, k.fy, k.cx, k.cy, w);
    } else if (r.lookAt) {
        const double eye[3] = {r.eye.x, r.eye.y, r.eye.z}, target[3] = {r.target.x, r.target.y, r.target.z};
        c = quarvel::Camera::LookAtFrom(eye, target, r.haveFov ? r.fovDeg : kDefaultFovDeg);
    } else if (r.orbit || r.haveFov) {
        // --fov alone is the front view in perspective; a turntable's orbit
        // then looks from its own elevation.
        const double elevation = r.orbit ? r.elevationDeg : OrbitsTurntable(job) ? kTurntableElevation : 0;
        c = quarvel::Camera::OrbitAround(r.orbit ? r.azimuthDeg : 0, elevation, r.haveFov ? r.fovDeg : 0);
    }
    if (r.haveUp)
        c.up = UpName(r.up);
    return c;
}

quarvel::Request RequestOf(const RenderJob& job)
{
    quarvel::Request q;
    q.camera = CameraOf(job);
    q.antialias = job.antialias;
    q.pointSize = job.pointSize;
    q.turntableTurns = !OrbitsTurntable(job);
    q.drawNear = true;
    q.haveClassicTurn = job.haveClassicTurn;
    std::copy(job.classicTurn, job.classicTurn + 3, q.classicTurn);
    JobPictureSize(job, q.width, q.height);
    q.model = job.model;
    std::copy(job.turn, job.turn + 3, q.turn);
    q.frames = int(job.frames);
    q.fit = job.fit;
    q.haveBackground = job.haveBackground;
    q.background = job.background;
    q.transparent = job.transparent;
    q.seed = job.seed;
    return q;
}

void PrintBench(const quarvel::Renderer::FrameTimes& times, int model)
{
    std::vector<double> sorted = times.milliseconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = (n % 2) ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    std::printf("bench model=%d frames=%zu median_ms=%.4f min_ms=%.4f fps=%.1f regions=%d threads=%d\n", model, n,
                median, sorted[0], median > 0 ? 1000.0 / median : 0.0, times.regions, times.threads);
}

// A batch's single pictures are drawn ahead, one object per renderer of a
// thread of its own: as many renderers as the job's threads would draw with.
// Turntables, reference checks and timed frames keep the one renderer.
int DrawersAhead(const RenderJob& job)
{
    if (!NeedsPictureJob(job) || job.turntable > 0 || !job.reference.empty() || job.bench)
        return 0;
    const int threads = job.threads == kFixedThreadCounts || job.threads == 0 ? quarvel::Renderer(0).Threads()
                                                                               : job.threads;
    return threads > 1 ? threads : 0;
}

// The picture drawn ahead as its file's bytes, by the thread that drew it,
// with `write` to be written ahead. The object itself is let go unless
// --info still reads it.
void FinishAhead(const RenderJob& job, const std::string& object, bool write, LoadedObject& o)
{
    if (!o.drawnOk)
        return;
    Picture picture;
    ToolPicture(o.picture, picture);
    o.picture = quarvel::Picture{};
    const std::string path = SinglePicturePath(job, object);
    o.encoded.ok = EncodePixels(path, OutputKindFor(job.out, job), picture.pixels.data(), picture.width,
                                picture.height, picture.alpha, job.webpQuality, o.encoded.bytes, o.encoded.error);
    if (write && o.encoded.ok)
        o.writePath = path;
    o.encodedAhead = true;
    if (!job.info)
        o.shape = quarvel::Object{};
}

// Which inputs' pictures may be written as soon as they are drawn: each to a
// file of its own name ({name}), the first input of that name (the batch
// skips the later ones).
std::vector<bool> WrittenAhead(const RenderJob& job)
{
    std::vector<bool> ahead(job.inputs.size(), false);
    if (!NamedOutputs(job) || IsStandardOutput(job.out))
        return ahead;
    std::set<std::string> names;
    for (size_t i = 0; i < job.inputs.size(); ++i)
        ahead[i] = names.insert(OutputNameOf(job.inputs[i])).second;
    return ahead;
}

} // namespace

// Button presses and "Save as" are the program's own commands: those jobs
// run on its shell.
bool EngineDrawsJob(const RenderJob& job) { return job.presses.empty() && job.save.empty(); }

LoadedObject LoadObject(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    LoadedObject o;
    o.loaded = quarvel::Object::Load(path, o.shape, o.error, nullptr, &o.messages);
    o.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return o;
}

LookAhead::LookAhead(const std::vector<std::string>& inputs, int ahead, int drawers, const quarvel::Request& request,
                     Finish finish, int spanLanes)
    : inputs_(inputs), ahead_(size_t(std::max(ahead, 1))), done_(inputs.size()), started_(inputs.size(), false),
      bytes_(inputs.size(), 0), draws_(drawers > 0), request_(request), finish_(std::move(finish)), spanLanes_(spanLanes),
      writeState_(inputs.size(), 0), writeOutcome_(inputs.size())
{
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::error_code failed;
        const uintmax_t size = std::filesystem::file_size(inputs[i], failed);
        bytes_[i] = failed ? 0 : uint64_t(size);
    }
    if (drawers > 0)
        prototype_ = std::make_unique<quarvel::Renderer>(1, spanLanes_, true);
    const size_t threads = std::min({ahead_, inputs.size(), size_t(std::max(kLoaderThreads, drawers))});
    for (size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Load(); });
    if (finish_)
        for (int i = 0; i < kWriterThreads; ++i)
            writeThreads_.emplace_back([this] { Write(); });
    // The drawers made while the first files load.
    for (int i = 0; i < drawers; ++i) {
        auto renderer = std::make_unique<quarvel::Renderer>(1, spanLanes_, true);
        std::lock_guard<std::mutex> guard(lock_);
        idle_.push_back(std::move(renderer));
        changed_.notify_all();
    }
    if (prototype_) {
        // The tables made once, here, while the first files load; a renderer
        // whose first picture comes after copies them (a copy costs far less
        // than making them), one before makes its own.
        prototype_->PrepareTables(request_);
        std::lock_guard<std::mutex> guard(lock_);
        prototypeReady_ = true;
    }
}

LookAhead::~LookAhead()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    queued_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    for (std::thread& t : writeThreads_)
        t.join();
}

// The queued writes, to the last one.
void LookAhead::Write()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        queued_.wait(guard, [&] { return stopping_ || !writes_.empty(); });
        if (writes_.empty())
            return;
        AheadWrite w = std::move(writes_.front());
        writes_.pop_front();
        guard.unlock();
        std::string error;
        const bool ok = WriteEncoded(w.path, w.bytes, error);
        guard.lock();
        writeOutcome_[w.index] = {ok, std::move(error)};
        writeState_[w.index] = 2;
        changed_.notify_all();
    }
}

size_t LookAhead::NextToStart() const
{
    size_t best = inputs_.size();
    for (size_t i = taken_; i < inputs_.size() && i < taken_ + ahead_; ++i)
        if (!started_[i] && (best == inputs_.size() || bytes_[i] > bytes_[best]))
            best = i;
    return best;
}

// Each thread lives as long as the batch: an import child dies with the
// thread that started it.
void LookAhead::Load()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || NextToStart() < inputs_.size(); });
        if (stopping_)
            return;
        const size_t i = NextToStart();
        started_[i] = true;
        guard.unlock();
        auto loaded = std::make_unique<LoadedObject>(LoadObject(inputs_[i]));
        guard.lock();
        if (draws_ && loaded->loaded) {
            waiting_.push_back(i);
            changed_.wait(guard, [&] { return stopping_ || (!idle_.empty() && FirstWaiting() == i); });
            if (stopping_)
                return;
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), i));
            std::unique_ptr<quarvel::Renderer> renderer = std::move(idle_.back());
            idle_.pop_back();
            const bool copy = prototypeReady_;
            guard.unlock();
            if (copy && !renderer->HasTables())
                renderer->CopyTablesFrom(*prototype_);
            loaded->drawn = true;
            loaded->drawnOk = renderer->Render(loaded->shape, request_, loaded->picture, loaded->drawError);
            guard.lock();
            idle_.push_back(std::move(renderer));
            changed_.notify_all();
        }
        if (loaded->drawn && finish_) {
            guard.unlock();
            finish_(i, *loaded);
            guard.lock();
            if (!loaded->writePath.empty()) {
                writes_.push_back({i, std::move(loaded->writePath), std::move(loaded->encoded.bytes)});
                writeState_[i] = 1;
                queued_.notify_one();
            }
        }
        if (i >= taken_)
            done_[i] = std::move(loaded);
        changed_.notify_all();
    }
}

size_t LookAhead::FirstWaiting() const
{
    size_t best = waiting_.front();
    for (size_t i : waiting_)
        if (bytes_[i] > bytes_[best] || (bytes_[i] == bytes_[best] && i < best))
            best = i;
    return best;
}

bool LookAhead::AwaitWrite(size_t index, std::string& error)
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return writeState_[index] == 2; });
    error = std::move(writeOutcome_[index].second);
    return writeOutcome_[index].first;
}

LoadedObject LookAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> guard(lock_);
    for (size_t i = taken_; i < index && i < done_.size(); ++i)
        done_[i].reset();
    taken_ = std::max(taken_, index);
    changed_.notify_all();
    changed_.wait(guard, [&] { return done_[index] != nullptr; });
    LoadedObject o = std::move(*done_[index]);
    if (writeState_[index] == 2) {
        o.encoded.written = true;
        o.encoded.ok = writeOutcome_[index].first;
        o.encoded.error = std::move(writeOutcome_[index].second);
    } else if (writeState_[index] == 1) {
        // The batch goes on; the writer reports the outcome in turn.
        o.encoded.written = true;
        o.encoded.outcome = [this, index](std::string& error) { return AwaitWrite(index, error); };
    }
    done_[index].reset();
    taken_ = index + 1;
    changed_.notify_all();
    return o;
}

EngineSession::EngineSession(const RenderJob& job)
    : spanLanes(job.inputs.size() > 1 ? quarvel::MeasureSpanLanes(job.spanLanes, RequestOf(job).model) : job.spanLanes),
      spanLanesMeasured(job.inputs.size() > 1),
      renderer(job.threads == kFixedThreadCounts ? quarvel::kFixedSplit : job.threads, spanLanes, spanLanesMeasured)
{
    if (job.inputs.size() > 1) {
        KeepFreedBlocksForReuse();
        const int drawers = DrawersAhead(job);
        const int ahead = std::clamp(kAheadPerDrawer * drawers, kLookAheadObjects, kMostAhead);
        LookAhead::Finish encode;
        if (drawers > 0 && !job.out.empty())
            encode = [&job, write = WrittenAhead(job)](size_t index, LoadedObject& o) {
                FinishAhead(job, job.inputs[index], write[index], o);
            };
        lookAhead = std::make_unique<LookAhead>(job.inputs, ahead, drawers, RequestOf(job), std::move(encode), spanLanes);
        writer = std::make_unique<PictureWriter>(std::min(renderer.Threads(), kWriterThreads));
    }
}

int RunObjectOnEngine(const RenderJob& job, EngineSession& session, const std::string& object, ObjectRun& run)
{
    LoadedObject loaded = session.lookAhead ? session.lookAhead->Take(run.index) : LoadObject(object);
    if (loaded.encodedAhead)
        run.encoded = &loaded.encoded;
    quarvel::Object& shape = loaded.shape;
    std::string& error = loaded.error;
    const std::vector<std::string>& messages = loaded.messages;
    // The load's messages wait in the writer's order for the earlier
    // pictures (unless a progress line or --info's lines go between them).
    const bool say = run.writer && !(run.progress && run.progress->Shown()) && !job.info;
    if ((!loaded.loaded || !messages.empty()) && !say)
        SettleWrites(run);
    std::string said;
    if (!loaded.loaded) {
        // Alone the program's messages as its window shows them; in a batch
        // each with the object's name.
        if (run.progress)
            run.progress->Clear();
        for (const std::string& message : messages) {
            if (!run.batch) {
                said += message + "\n";
                continue;
            }
            // The first line with the object's name; what happened (which names it) under it.
            const size_t cut = message.find('\n');
            said += "quarvel-render: " + object + ": " + message.substr(0, cut) + "\n";
            if (cut != std::string::npos)
                said += "quarvel-render: " + message.substr(cut + 1) + "\n";
        }
        if (say)
            run.writer->Say(std::move(said));
        else
            std::fputs(said.c_str(), stderr);
        // A consumer of --info --json gets one line per object, failed ones too.
        if (job.info && job.json)
            PrintFailedInfoJson(object, messages.empty() ? error : messages.back());
        return kExitFailure;
    }
    run.loadMilliseconds = loaded.milliseconds;
    // The load's notes where a load of its own would have shown them.
    if (run.progress && !messages.empty())
        run.progress->Clear();
    for (const std::string& note : messages)
        said += note + "\n";
    if (say && !said.empty())
        run.writer->Say(std::move(said));
    else
        std::fputs(said.c_str(), stderr);

    quarvel::Request request = RequestOf(job);
    quarvel::Picture picture;
    quarvel::Renderer::FrameTimes times;
    if (NeedsPictureJob(job)) {
        const int code = RunPictures(
            [&](int frame, uint32_t, Picture& out, std::string& why) {
                // The turntable's step (TurnY, or the orbit) is the engine's.
                quarvel::Request q = request;
                if (job.turntable > 0) {
                    q.turntable = job.turntable;
                    q.turntableFrame = frame;
                }
                if (loaded.drawn) {
                    why = loaded.drawError;
                    if (!loaded.drawnOk)
                        return false;
                    ToolPicture(loaded.picture, out);
                    loaded.picture = quarvel::Picture{};
                    return true;
                }
                if (!session.renderer.Render(shape, q, picture, why))
                    return false;
                ToolPicture(picture, out);
                return true;
            },
            run);
        if (code != kExitOk)
            return code;
    } else if (!job.out.empty() || job.bench) {
        SettleWrites(run);
        if (!session.renderer.Render(shape, request, picture, error, times, job.bench ? int(job.benchFrames) : 0)) {
            std::fprintf(stderr, "quarvel-render: %s\n", error.c_str());
            return kExitFailure;
        }
        if (!job.out.empty()) {
            std::vector<uint32_t> pixels(size_t(picture.width) * size_t(picture.height));
            for (size_t i = 0; i < pixels.size(); ++i) {
                const uint8_t* c = &picture.rgba[4 * i];
                pixels[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
            }
            if (!WritePixels(job.out, OutputKindFor(job.out, job), pixels.data(), picture.width, picture.height,
                             false, job.webpQuality, error)) {
                std::fprintf(stderr, "quarvel-render: %s\n", error.c_str());
                return kExitFailure;
            }
        }
    }
    if (job.info || job.bench)
        SettleWrites(run);
    if (job.info) {
        const quarvel::ObjectFacts facts = shape.Facts();
        InfoFacts info;
        info.format = facts.format;
        info.vertices = facts.vertices;
        info.faces = facts.faces;
        info.edges = facts.edges;
        info.merged = facts.merged;
        info.textureCoordinates = facts.textureCoordinates;
        info.colours = facts.colours;
        info.points = facts.points;
        info.materials = size_t(facts.materials);
        info.textures = size_t(facts.textures);
        static constexpr const char* kAxes[] = {"", "+X", "-X", "+Y", "-Y", "+Z", "-Z"};
        for (size_t a = 1; a < std::size(kAxes); ++a)
            if (facts.up == kAxes[a])
                info.up = UpAxis(a);
        for (int i = 0; i < 3; ++i) {
            info.boundsMin[i] = float(facts.boundsMin[i]);
            info.boundsMax[i] = float(facts.boundsMax[i]);
        }
        PrintInfo(info, run);
    }
    if (job.bench) {
        if (NeedsPictureJob(job)
            && !session.renderer.Render(shape, request, picture, error, times, int(job.benchFrames))) {
            std::fprintf(stderr, "quarvel-render: %s\n", error.c_str());
            return kExitFailure;
        }
        PrintBench(times, job.model);
    }
    return kExitOk;
}
