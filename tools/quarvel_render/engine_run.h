// The jobs the engine draws: everything but the button presses and "Save
// as", which are the program's own commands and run on its shell.
#pragma once

#include "job_run.h"
#include "render_job.h"

#include "engine/engine.h"

#include <condition_variable>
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
};

LoadedObject LoadObject(const std::string& path);

// A batch's inputs read and imported ahead of the one being drawn, by a few
// threads of its own (each import is a child process of its own), at most
// `ahead` objects beyond the one taken last: what the objects hold in memory
// stays bounded, and what each one loads is what it loads alone. With
// `drawers` renderers (single-threaded, made once) the loaded objects are also
// drawn by `request`, several at once: small pictures gain little from one
// renderer's threads. A picture does not depend on which renderer drew it.
class LookAhead {
public:
    LookAhead(const std::vector<std::string>& inputs, int ahead, int drawers = 0,
              const quarvel::Request& request = {});
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    // Input `index`'s load (waiting for it); the ones before it are dropped.
    LoadedObject Take(size_t index);

private:
    void Load();
    const std::vector<std::string>& inputs_;
    const size_t ahead_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<LoadedObject>> done_;
    std::vector<bool> started_;
    size_t next_ = 0;       // the next input to start
    size_t taken_ = 0;      // inputs below it are taken or dropped
    bool stopping_ = false;
    const bool draws_;
    const quarvel::Request request_;
    std::vector<std::unique_ptr<quarvel::Renderer>> idle_;      // the drawers not drawing
    std::vector<std::thread> threads_;
};

// The engine's side of a run: one renderer for every object of the job,
// and in a batch the look-ahead.
struct EngineSession {
    explicit EngineSession(const RenderJob& job);
    quarvel::Renderer renderer;
    std::unique_ptr<LookAhead> lookAhead;
    std::unique_ptr<PictureWriter> writer;
};

// One object of the job: loaded, drawn, written, its facts printed and its
// frames timed. Returns the exit code.
int RunObjectOnEngine(const RenderJob& job, EngineSession& session, const std::string& object, ObjectRun& run);
