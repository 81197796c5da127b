#include "parsers/model_folder_io.h"

#include <assimp/IOStream.hpp>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// A side file read through its descriptor.
class DescriptorStream : public Assimp::IOStream {
public:
    DescriptorStream(int fd, uint64_t size) : fd_(fd), size_(size_t(size)) {}
    ~DescriptorStream() override { close(fd_); }

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0 || count == 0)
            return 0;
        const size_t want = size * count > size_ ? size_ / size * size : size * count;
        char* p = static_cast<char*>(buffer);
        size_t got = 0;
        while (got < want) {
            const ssize_t n = read(fd_, p + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        position_ += got;
        return got / size;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        size_t to = 0;
        if (origin == aiOrigin_SET)
            to = offset;
        else if (origin == aiOrigin_CUR)
            to = position_ + offset;
        else
            to = offset > size_ ? size_ + 1 : size_ - offset;
        if (to > size_ || lseek(fd_, off_t(to), SEEK_SET) < 0)
            return aiReturn_FAILURE;
        position_ = to;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return position_; }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    int fd_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace

bool ModelFolderIO::Exists(const char* file) const
{
    const OpenedReference r = OpenModelReference(folder_, file, form_);
    if (r.fd >= 0)
        close(r.fd);
    return r.fault == LoadFault::None;
}

Assimp::IOStream* ModelFolderIO::Open(const char* file, const char* mode)
{
    if (std::strpbrk(mode, "wa+")) {
        return nullptr;       // nothing is ever written
    }
    const OpenedReference r = OpenModelReference(folder_, file, form_);
    if (r.fault != LoadFault::None) {
        if (refusal_ == LoadFault::None) {
            refusal_ = r.fault;
            refusedName_ = file;
        }
        return nullptr;
    }
    return new DescriptorStream(r.fd, r.size);
}

void ModelFolderIO::Close(Assimp::IOStream* file) { delete file; }
