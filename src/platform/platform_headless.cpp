// The windowless Platform.
#include "platform/platform_headless.h"

#include "platform/pages.h"

namespace {

HeadlessPlatform& Headless(void* context) { return *static_cast<HeadlessPlatform*>(context); }

void* HeadlessReservePages(void*, size_t bytes) { return ReserveZeroedPages(bytes); }
void HeadlessReleasePages(void*, void* block) { ReleaseZeroedPages(block); }
bool HeadlessOpenFileDialog(void*, const FileFilter*, int, int*, char*) { return false; }
bool HeadlessSaveFileDialog(void*, char*) { return false; }
void HeadlessShowError(void* context, const char* text, const char* detail, MessageOwner)
{
    // Messages are kept only while they can be told apart: a flood of the
    // same text (a memory failure per array) says nothing more. What
    // happened, when said, is the message's second line.
    std::vector<std::string>& messages = Headless(context).messages;
    const std::string message = detail ? std::string(text) + "\n" + detail : std::string(text);
    if (messages.empty() || messages.back() != message)
        messages.push_back(message);
}
void HeadlessPresent(void*, BitmapView, int, int) {}
void HeadlessDrawText(void*, int, int, const char*, int) {}
void HeadlessInvalidate(void*) {}
uint64_t HeadlessReadTimeStamp(void* context) { return Headless(context).timeStamp; }
void HeadlessSleep(void*, int) {}

} // namespace

Platform MakeHeadlessPlatform(HeadlessPlatform& headless)
{
    Platform p;
    p.context = &headless;
    p.ReservePages = HeadlessReservePages;
    p.ReleasePages = HeadlessReleasePages;
    p.OpenFileDialog = HeadlessOpenFileDialog;
    p.SaveFileDialog = HeadlessSaveFileDialog;
    p.ShowError = HeadlessShowError;
    p.Present = HeadlessPresent;
    p.DrawText = HeadlessDrawText;
    p.Invalidate = HeadlessInvalidate;
    p.ReadTimeStamp = HeadlessReadTimeStamp;
    p.SleepMilliseconds = HeadlessSleep;
    return p;
}
