// The jobs the engine draws: everything but the button presses and "Save
// as", which are the program's own commands and run on its shell.
#pragma once

#include "job_run.h"
#include "render_job.h"

#include "engine/engine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Whether the engine draws the job (no --press, no --save).
bool EngineDrawsJob(const RenderJob& job);

// One input read and imported: the object, or the messages of its failure.
struct LoadedObject {
    bool loaded = false;
    quarvel::Object shape;
    std::string error;
    std::vector<std::string> messages;
    double milliseconds = 0;
    // Drawn ahead too (a batch's single pictures): the picture, or why not.
    bool drawn = false, drawnOk = false;
    quarvel::Picture picture;
    std::string drawError;
    // And encoded (the picture then freed): the file's bytes; to be written
    // ahead to `writePath` when it is set.
    bool encodedAhead = false;
    EncodedPicture encoded;
    std::string writePath;
};

LoadedObject LoadObject(const std::string& path);

// A batch's inputs read and imported ahead of the one being drawn, by a few
// threads of its own (each import is a child process of its own), at most
// `ahead` objects beyond the one taken last: what the objects hold in memory
// stays bounded, and what each one loads is what it loads alone. Within that
// window the largest files start first, so a big one does not end the batch
// alone. With `drawers` renderers (single-threaded, made once, the tables
// made once for all of them) the loaded objects are also drawn by `request`,
// several at once (small pictures gain little from one renderer's threads),
// and `finish` (the encoding) runs on the same thread; the files it asks for
// are written by threads of their own. A picture does not depend on which
// renderer drew it.
class LookAhead {
public:
    using Finish = std::function<void(size_t index, LoadedObject& loaded)>;
    // `spanLanes`: quarvel::MeasureSpanLanes's answer for `request`.
    LookAhead(const std::vector<std::string>& inputs, int ahead, int drawers = 0,
              const quarvel::Request& request = {}, Finish finish = {}, int spanLanes = 4);
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    // Input `index`'s load (waiting for it); the ones before it are dropped.
    LoadedObject Take(size_t index);

private:
    void Load();
    void Write();
    bool AwaitWrite(size_t index, std::string& error);     // the outcome of its write ahead
    size_t FirstWaiting() const;    // under lock_: the largest file waiting for a drawer
    size_t NextToStart() const;     // under lock_; inputs_.size() when none may start
    const std::vector<std::string>& inputs_;
    const size_t ahead_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<LoadedObject>> done_;
    std::vector<bool> started_;
    std::vector<uint64_t> bytes_;   // each input's file size
    size_t taken_ = 0;      // inputs below it are taken or dropped
    bool stopping_ = false;
    const bool draws_;
    const quarvel::Request request_;
    const Finish finish_;
    const int spanLanes_;   // the batch's measured span width
    std::unique_ptr<quarvel::Renderer> prototype_;              // the tables, made once
    bool prototypeReady_ = false;
    std::vector<std::unique_ptr<quarvel::Renderer>> idle_;      // the drawers not drawing
    std::vector<size_t> waiting_;   // loaded inputs waiting for one, the largest served first
    // Pictures written ahead by threads of their own (a write waits on the
    // disk, not on a core), the outcomes kept for the batch to report in turn.
    struct AheadWrite {
        size_t index;
        std::string path;
        std::vector<uint8_t> bytes;
    };
    std::deque<AheadWrite> writes_;
    std::condition_variable queued_;        // a write queued, or stopping
    std::vector<uint8_t> writeState_;       // 0 none, 1 queued, 2 written (or failed)
    std::vector<std::pair<bool, std::string>> writeOutcome_;
    std::vector<std::thread> threads_, writeThreads_;
};

// The engine's side of a run: one renderer for every object of the job,
// and in a batch the look-ahead.
struct EngineSession {
    explicit EngineSession(const RenderJob& job);
    // A batch measures the span width once and hands it to every renderer;
    // a single object's renderer measures it when its model has wide spans.
    const int spanLanes;
    const bool spanLanesMeasured;
    quarvel::Renderer renderer;
    std::unique_ptr<LookAhead> lookAhead;
    std::unique_ptr<PictureWriter> writer;
};

// One object of the job: loaded, drawn, written, its facts printed and its
// frames timed. Returns the exit code.
int RunObjectOnEngine(const RenderJob& job, EngineSession& session, const std::string& object, ObjectRun& run);
