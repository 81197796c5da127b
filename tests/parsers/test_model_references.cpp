// The one rule for the files a model refers to: regular files inside the
// model's folder, after decoding and after every link.
#include "parsers/model_references.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(ModelReferences, OnlyRegularFilesInsideTheFolderOpen)
{
    TempFolder dir("model-references");
    const auto in = dir.path / "model";
    std::filesystem::create_directories(in / "sub");
    const std::vector<uint8_t> bytes = {1, 2, 3};
    dir.Write("model/my model.bin", bytes);
    dir.Write("model/sub/inner.bin", bytes);
    dir.Write("outside.bin", bytes);
    std::filesystem::create_symlink("../outside.bin", in / "out-link.bin");
    std::filesystem::create_symlink("sub/inner.bin", in / "in-link.bin");
    std::filesystem::create_symlink("/dev/zero", in / "zero.bin");
    std::filesystem::create_directory_symlink("..", in / "up");
    ASSERT_EQ(mkfifo((in / "fifo.bin").c_str(), 0600), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (in / "socket.bin").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    using F = LoadFault;
    using R = ReferenceForm;
    struct Case {
        const char* name;
        ReferenceForm form;
        LoadFault fault;
    } cases[] = {
        {"my%20model.bin", R::Uri, F::None},
        {"my model.bin", R::Path, F::None},
        {"./sub/../sub/inner.bin", R::Path, F::None},
        {"in-link.bin", R::Path, F::None},
        {"my%20model.bin", R::Path, F::ReferenceMissing},       // a path is taken as it stands
        {"/etc/passwd", R::Uri, F::ReferenceAbsolute},
        {"%2Fetc/passwd", R::Uri, F::ReferenceAbsolute},
        {"../outside.bin", R::Path, F::ReferenceOutside},
        {"sub/../../outside.bin", R::Path, F::ReferenceOutside},
        {"%2E%2E/outside.bin", R::Uri, F::ReferenceOutside},
        {"out-link.bin", R::Path, F::ReferenceLinkOut},
        {"up/outside.bin", R::Path, F::ReferenceLinkOut},
        {"zero.bin", R::Path, F::ReferenceLinkOut},
        {"fifo.bin", R::Path, F::ReferenceFifo},
        {"socket.bin", R::Path, F::ReferenceSocket},
        {"sub", R::Path, F::ReferenceFolder},
        {"nothing.bin", R::Path, F::ReferenceMissing},
        {"bad%2", R::Uri, F::ReferenceBadName},
        {"nul%00.bin", R::Uri, F::ReferenceBadName},
    };
    const ModelFolder folder((in / "model.gltf").c_str());
    ASSERT_GE(folder.Descriptor(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const OpenedReference r = OpenModelReference(folder, c.name, c.form);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(r.fault, c.fault) << LoadFaultText(r.fault);
        EXPECT_EQ(r.fd >= 0, c.fault == F::None);
        if (r.fd >= 0) {
            EXPECT_EQ(r.size, bytes.size());
            close(r.fd);
        }
    }
    close(s);
}

} // namespace
