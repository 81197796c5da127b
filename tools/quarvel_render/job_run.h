// Running a job: the objects one after the other, each object's pictures
// (single, turntable, reference check), the progress line and the JSON facts.
#pragma once

#include "picture.h"
#include "render_job.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "scene/mesh_look.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Program;
struct ScriptedPlatform;

constexpr int kExitReferenceDiffers = 3;

// The progress line on stderr: shown only on a terminal and without --quiet.
class Progress {
public:
    Progress(const RenderJob& job, long total);
    ~Progress();
    void Step();        // one more picture done
    void Reach(long done);
    void Clear();       // before other text goes to stderr
    bool Shown() const { return shown_; }

private:
    void Draw();
    bool shown_;
    long done_ = 0, total_;
    double start_;
    double lastDraw_ = -1;
    bool drawn_ = false;
};

// The start-up materials and lights, the same for every object of a job (the
// same seed, the same start-up buttons), made by the first and copied after.
struct MaterialsCache {
    bool ready = false;
    std::unique_ptr<Materials> materials;
    std::unique_ptr<Lights> lights;
};

// A single picture's file bytes, encoded ahead by the thread that drew it, or
// why they could not be had.
struct EncodedPicture {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error;
    bool written = false;       // and written too (`ok`: both went well)
    // A write ahead still going on when the batch took its object: waits
    // for it and gives its outcome (false with `error`).
    std::function<bool(std::string& error)> outcome;
};

// A batch's single pictures encoded and written by threads of its own while
// the next objects are drawn, at most a few waiting. A failed write is
// reported (with its object's name) by the next Settle, which every message
// of the batch waits for: the messages come in the order one by one gives.
class PictureWriter {
public:
    explicit PictureWriter(int threads);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    void Add(std::string path, OutputKind kind, Picture picture, int webpQuality, std::string object);
    // A picture encoded ahead: only its bytes to write (or its encoding's
    // failure), or only the outcome of its write, reported in turn.
    void AddEncoded(std::string path, EncodedPicture encoded, std::string object);
    // Waits for every picture added; reports the failures not reported yet.
    void Settle();
    // `text` on stderr once every picture added before it is written and
    // its failure reported: an object's messages keep their place without
    // waiting for the earlier pictures.
    void Say(std::string text);
    bool Failed();      // whether any write failed (after a Settle)

private:
    struct Write {
        std::string path, object;
        OutputKind kind;
        Picture picture;
        int quality;
        bool encoded = false;
        EncodedPicture bytes;
        bool done = false, ok = false;
        std::string error;
    };
    void Encode();
    void Report();      // the written pictures' failures and the texts due, in order
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Write> writes_;      // added, not reported yet, in order
    size_t next_ = 0;               // the first write in writes_ no thread took
    size_t reported_ = 0;           // writes added and reported before writes_
    std::deque<std::pair<size_t, std::string>> said_;      // texts due after that many writes
    size_t limit_;
    bool failed_ = false, stopping_ = false;
    std::vector<std::thread> threads_;
};

// What one object's run shares with the job around it.
struct ObjectRun {
    const RenderJob* job = nullptr;
    std::string object;
    size_t index = 0;                // in the job's inputs
    bool batch = false;              // errors carry the object's name
    double loadMilliseconds = 0;
    Progress* progress = nullptr;
    MaterialsCache* materials = nullptr;
    PictureWriter* writer = nullptr;    // in a batch on the engine
    EncodedPicture* encoded = nullptr;  // the single picture, drawn and encoded ahead
};

// The file of an object's single picture (or of a turntable's animation).
std::string SinglePicturePath(const RenderJob& job, const std::string& object);

// Before any message of a batch: the earlier pictures' writes are settled.
void SettleWrites(const ObjectRun& run);

// PrepareMaterials, or in a batch after the first object the same tables copied.
void PrepareObjectMaterials(Program& program, ObjectRun& run);

// The turn and turn count a single picture is drawn with.
struct PictureTurns {
    uint32_t turn[3];               // Y, X, Z
    long frames;
};

// Whether the job leaves the plain single-picture path of the tool.
bool NeedsPictureJob(const RenderJob& job);

// Sets what the job changes before the first turn: the --fit zoom, the
// point size and the up axis.
void PrepareJobView(Program& program, const RenderJob& job);

// The size of the job's pictures: --size's when given, else the view the
// --screen size lays out.
void JobPictureSize(const RenderJob& job, int& width, int& height);

// Draws one picture of the job: the turns from the given pose with
// `turnYOffset` added to TurnY (for turntable frame `frame`), cropped and marked
// as the job asks. False with `error` set when it cannot be drawn.
using DrawJobPicture = std::function<bool(int frame, uint32_t turnYOffset, Picture& picture, std::string& error)>;

// The pictures and outputs of one object: a single picture (and its
// reference check) or a turntable. Returns the exit code.
int RunPictures(const DrawJobPicture& draw, ObjectRun& run);

// The same drawn by the program's own turns.
int RunPictures(Program& program, const PictureTurns& turns, ObjectRun& run);

// The object's failed load: its messages (and what happened) with its name in a
// batch; with --info --json a line {"file": ..., "error": ...} on stdout.
int ReportFailedObject(const ScriptedPlatform& script, const ObjectRun& run);

// The line {"file": object, "error": ...} for a failed object: the second line
// of `message` (what happened) without the object's name, else its first.
void PrintFailedInfoJson(const std::string& object, const std::string& message);

// What --info prints of an object.
struct InfoFacts {
    std::string format;             // "3ds", "asc", "stl", ..., "glb", "other"
    int32_t vertices = 0, faces = 0, edges = 0, merged = 0;
    float boundsMin[3] = {}, boundsMax[3] = {};     // before the fit
    // What of a look the file carried.
    bool textureCoordinates = false, colours = false, points = false;
    size_t materials = 0, textures = 0;
    UpAxis up = UpAxis::Unknown;
};

// The counts line, or with --json one JSON object on a line: file, format,
// counts, bounds before the fit, load time, and what the file carried.
void PrintInfo(const InfoFacts& facts, const ObjectRun& run);

// The facts of the program's object.
InfoFacts InfoFactsOf(const Program& program, const ObjectRun& run);

// Runs `runObject` for every input with all cores, one after the other;
// 0 when all succeeded, 1 when any failed, 3 when a reference differs. When
// the outputs are named by {name}, an object whose name an earlier one
// already had is reported and skipped: its files would replace the earlier ones.
int RunBatch(const RenderJob& job, const std::function<int(const std::string&, ObjectRun&)>& runObject,
             PictureWriter* writer = nullptr);
