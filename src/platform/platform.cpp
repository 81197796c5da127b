// What the Platform's dialogs share.
#include "platform/platform.h"

std::string PathTooLongText(const char* path, bool save)
{
    return std::string(save ? "Cannot save " : "Cannot open ") + path + ": the path is longer than "
           + std::to_string(kPathBufferSize - 1) + " bytes.";
}
