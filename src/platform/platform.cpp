// What the Platform's dialogs share.
#include "platform/platform.h"

bool NoteMessage(MessageGate& gate, const char* text)
{
    if (gate.depth == 0)
        return true;
    uint64_t hash = 0xcbf29ce484222325ull;      // FNV-1a
    for (const char* c = text; *c; ++c)
        hash = (hash ^ uint8_t(*c)) * 0x100000001b3ull;
    for (int i = 0; i < gate.count; ++i)
        if (gate.shown[i] == hash)
            return false;
    if (gate.count < MessageGate::kRemembered)
        gate.shown[gate.count++] = hash;
    return true;
}

std::string PathTooLongText(const char* path, bool save)
{
    return std::string(save ? "Cannot save " : "Cannot open ") + path + ": the path is longer than "
           + std::to_string(kPathBufferSize - 1) + " bytes.";
}
