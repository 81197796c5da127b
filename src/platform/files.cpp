// Whole-file reads and temporary-then-rename writes.
#include "platform/files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(size));
    } catch (...) {
        std::fclose(f);
        return false;
    }
    const size_t got = size ? std::fread(data.data(), 1, data.size(), f) : 0;
    const bool ok = got == data.size() && std::ferror(f) == 0;
    std::fclose(f);
    if (!ok)
        return false;
    bytes.swap(data);
    return true;
}

bool WriteFileReplacing(const char* path, const void* data, size_t size)
{
    const std::string temp = std::string(path) + ".tmp~";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(temp, ec);
    return ok;
}
