// The scripted Platform used by tests and the headless renderer.
#include "platform/platform_scripted.h"

#include "platform/pages.h"

#include <cstdio>
#include <cstring>

namespace {

// Works only on a context set by MakeScriptedPlatform, since the cast is unchecked.
ScriptedPlatform& Script(void* context) { return *static_cast<ScriptedPlatform*>(context); }

void* ScriptedReservePages(void* context, size_t bytes)
{
    ScriptedPlatform& s = Script(context);
    // Refused attempts are counted too, so the numbers stay in call order: with
    // failReservationNumber 2 the third call fails, and with failAllFromThere the fourth and later
    // ones as well.
    const long number = s.reservationsMade++;
    if (s.failReservationNumber >= 0
        && (number == s.failReservationNumber || (s.failAllFromThere && number > s.failReservationNumber)))
        return nullptr;
    void* block = ReserveZeroedPages(bytes);
    // Only blocks really handed out count, so the balance returns to 0 once each has been
    // released.
    if (block)
        ++s.blocksOutstanding;
    return block;
}

void ScriptedReleasePages(void* context, void* block)
{
    if (!block)
        return;
    --Script(context).blocksOutstanding;
    ReleaseZeroedPages(block);
}

void ScriptedShowError(void* context, const char* text, const char* detail, MessageOwner owner);

// The next answer into `path`; an empty answer or an empty queue is a cancel.
// One too long for the buffer is refused with the error box, as the desktop
// dialogs refuse it.
bool TakeAnswer(void* context, std::deque<std::string>& answers, char* path, bool save)
{
    if (answers.empty())
        return false;
    std::string answer = answers.front();
    answers.pop_front();
    if (answer.empty())
        return false;
    if (answer.size() >= size_t(kPathBufferSize)) {
        ScriptedShowError(context, PathTooLongText(answer.c_str(), save).c_str(), nullptr, MessageOwner::MainWindow);
        return false;
    }
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return true;
}

bool ScriptedOpenFileDialog(void* context, const FileFilter* filters, int count, int* filter, char* path)
{
    ScriptedPlatform& s = Script(context);
    s.dialogFilters.emplace_back(filters, filters + count);
    s.dialogStartFilters.push_back(*filter);
    s.dialogStartPaths.emplace_back(path);
    if (!s.dialogFilterChoices.empty()) {
        *filter = s.dialogFilterChoices.front();
        s.dialogFilterChoices.pop_front();
    }
    return TakeAnswer(context, s.dialogAnswers, path, false);
}

bool ScriptedSaveFileDialog(void* context, char* path)
{
    ScriptedPlatform& s = Script(context);
    s.saveDialogStartPaths.emplace_back(path);
    return TakeAnswer(context, s.saveDialogAnswers, path, true);
}

void ScriptedShowError(void* context, const char* text, const char* detail, MessageOwner owner)
{
    ScriptedPlatform& s = Script(context);
    s.errors.emplace_back(text);
    s.errorDetails.emplace_back(detail ? detail : "");
    s.errorOwners.push_back(owner);
    if (s.echoErrorsToStderr)
        std::fprintf(stderr, detail ? "%s\n%s\n" : "%s\n", text, detail);
}

void ScriptedPresent(void* context, BitmapView bitmap, int x, int y)
{
    // Only position and size are kept, so the log never refers to the caller's pixels afterwards.
    Script(context).presentations.push_back({x, y, bitmap.width, bitmap.height});
}

void ScriptedDrawText(void* context, int, int, const char* text, int length)
{
    // The length bounds the copy, so the text needs no zero byte.
    Script(context).texts.emplace_back(text, size_t(length));
}

void ScriptedInvalidate(void* context) { ++Script(context).invalidations; }

uint64_t ScriptedReadTimeStamp(void* context) { return Script(context).timeStamp; }

// Returns at once and only adds up the time asked for.
void ScriptedSleep(void* context, int ms) { Script(context).sleptMilliseconds += ms; }

void ScriptedSetTitle(void* context, const char* title) { Script(context).titles.emplace_back(title); }

void ScriptedShowText(void* context, const char* caption, const char* text)
{
    Script(context).textWindows.emplace_back(caption, text);
}

const char* ScriptedPicturesFolder(void* context)
{
    const ScriptedPlatform& s = Script(context);
    return s.picturesFolder.empty() ? nullptr : s.picturesFolder.c_str();
}

} // namespace

Platform MakeScriptedPlatform(ScriptedPlatform& script)
{
    Platform p;
    p.context = &script;
    p.ReservePages = ScriptedReservePages;
    p.ReleasePages = ScriptedReleasePages;
    p.OpenFileDialog = ScriptedOpenFileDialog;
    p.SaveFileDialog = ScriptedSaveFileDialog;
    p.ShowError = ScriptedShowError;
    p.Present = ScriptedPresent;
    p.DrawText = ScriptedDrawText;
    p.Invalidate = ScriptedInvalidate;
    p.ReadTimeStamp = ScriptedReadTimeStamp;
    p.SleepMilliseconds = ScriptedSleep;
    p.SetTitle = ScriptedSetTitle;
    p.ShowText = ScriptedShowText;
    p.PicturesFolder = ScriptedPicturesFolder;
    return p;
}
