#include "parsers/model_references.h"

#include "platform/folder_files.h"

#include <cerrno>

#include <unistd.h>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether `name`'s ".." parts climb above where it starts, read as written
// (links are the opener's to check).
bool ClimbsOut(std::string_view name)
{
    int depth = 0;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return false;
}

LoadFault FaultOf(BeneathOpen o)
{
    switch (o) {
    case BeneathOpen::Done: return LoadFault::None;
    case BeneathOpen::Missing: return LoadFault::ReferenceMissing;
    case BeneathOpen::LeavesFolder: return LoadFault::ReferenceLinkOut;
    case BeneathOpen::Fifo: return LoadFault::ReferenceFifo;
    case BeneathOpen::Device: return LoadFault::ReferenceDevice;
    case BeneathOpen::Socket: return LoadFault::ReferenceSocket;
    case BeneathOpen::Folder: return LoadFault::ReferenceFolder;
    case BeneathOpen::Unreadable: return LoadFault::ReferenceUnreadable;
    }
    return LoadFault::ReferenceUnreadable;
}

} // namespace

ModelFolder::ModelFolder(const char* modelPath) : modelPath_(modelPath) {}

ModelFolder::~ModelFolder()
{
    if (fd_ >= 0)
        close(fd_);
}

int ModelFolder::Descriptor() const
{
    if (!tried_) {
        tried_ = true;
        fd_ = OpenFolderOf(modelPath_.c_str());
    }
    return fd_;
}

bool PercentDecode(std::string_view uri, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            const int hi = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
            const int lo = hi >= 0 ? HexValue(uri[i + 2]) : -1;
            if (lo < 0)
                return false;
            c = char(hi * 16 + lo);
            i += 2;
        }
        if (c == 0)
            return false;
        decoded.push_back(c);
    }
    return true;
}

OpenedReference OpenModelReference(const ModelFolder& folder, std::string_view reference, ReferenceForm form)
{
    OpenedReference r;
    std::string name;
    if (form == ReferenceForm::Uri) {
        if (!PercentDecode(reference, name)) {
            r.fault = LoadFault::ReferenceBadName;
            return r;
        }
    } else {
        name.assign(reference);
        if (name.find('\0') != std::string::npos) {
            r.fault = LoadFault::ReferenceBadName;
            return r;
        }
    }
    if (name.empty()) {
        r.fault = LoadFault::ReferenceMissing;
        return r;
    }
    if (name[0] == '/') {
        r.fault = LoadFault::ReferenceAbsolute;
        return r;
    }
    if (ClimbsOut(name)) {
        r.fault = LoadFault::ReferenceOutside;
        return r;
    }
    const int at = folder.Descriptor();
    if (at < 0) {
        r.fault = LoadFault::ReferenceUnreadable;
        return r;
    }
    r.fault = FaultOf(OpenRegularBeneath(at, name.c_str(), r.fd, r.size));
    return r;
}

bool ReadModelReference(const ModelFolder& folder, std::string_view reference, ReferenceForm form,
                        std::vector<uint8_t>& bytes, std::string& why)
{
    const OpenedReference r = OpenModelReference(folder, reference, form);
    if (r.fault != LoadFault::None) {
        why = LoadFaultText(r.fault);
        return false;
    }
    bytes.resize(size_t(r.size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(r.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(r.fd);
    if (got != bytes.size()) {
        why = LoadFaultText(LoadFault::ReferenceUnreadable);
        return false;
    }
    return true;
}

std::function<bool(std::string_view, std::vector<uint8_t>&, std::string&)> SideFilesBeneath(const ModelFolder& folder,
                                                                                            ReferenceForm form)
{
    return [&folder, form](std::string_view name, std::vector<uint8_t>& bytes, std::string& why) {
        return ReadModelReference(folder, name, form, bytes, why);
    };
}

ReferenceForm ReferenceFormOf(std::string_view extension)
{
    for (std::string_view uriFormat : {"gltf", "glb", "dae", "zae", "x3d", "x3db", "3mf"})
        if (extension == uriFormat)
            return ReferenceForm::Uri;
    return ReferenceForm::Path;
}
