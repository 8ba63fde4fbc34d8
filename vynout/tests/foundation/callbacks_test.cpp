#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "counting_client.h"
#include "instance.h"

namespace {

namespace fs = std::filesystem;

// The defaults, reached through the service block of an instance that uses them.
class DefaultCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        inst_ = vyn_const_utl(nullptr, nullptr, 0);
        ASSERT_NE(inst_, nullptr);
        io_ = &inst_->fileio;
        dir_ = fs::temp_directory_path() /
               ("vyn_callbacks_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        vyn_api_of(inst_)->destroy(inst_);
        fs::remove_all(dir_);
    }
    std::string path(const char *name) const { return (dir_ / name).string(); }
    static void write_text(const std::string &p, const std::string &text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read_text(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    vyn_instance *inst_ = nullptr;
    qv_fileio *io_ = nullptr;
    fs::path dir_;
};

struct OpenCase {
    uint32_t mode;
    bool existing;
    bool opens;
    const char *content_after;  // null: the file does not exist afterwards
};

TEST_F(DefaultCallbacks, OpenModes) {
    const OpenCase cases[] = {
        {0, false, false, nullptr},     // no access: nothing is created
        {0, true, false, "old"},
        {1, false, false, nullptr},     // read a missing file
        {1, true, true, "old"},
        {6, false, true, "new"},        // write, create
        {6, true, true, "new"},         // ... and truncate
        {14, true, false, "old"},       // exclusive create of an existing file
        {14, false, true, "new"},
        {18, true, true, "oldnew"},     // append
        {18, false, false, nullptr},
        {10, false, false, nullptr},    // bit 3 alone has no effect
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string p = path(("f" + std::to_string(n++)).c_str());
        if (c.existing) write_text(p, "old");
        const int32_t handle = io_->open(io_, p.c_str(), c.mode);
        EXPECT_EQ(io_->isinvalid(io_, handle) == 0, c.opens) << "mode " << c.mode;
        if (io_->isinvalid(io_, handle) == 0) {
            if (c.mode & 2u) {
                EXPECT_EQ(io_->write(io_, handle, "new", 3), 3);
            }
            io_->close(io_, handle);
        } else {
            EXPECT_EQ(handle, io_->invalid(io_));
        }
        if (c.content_after == nullptr)
            EXPECT_FALSE(fs::exists(p)) << "mode " << c.mode;
        else
            EXPECT_EQ(read_text(p), c.content_after) << "mode " << c.mode;
    }
}

// A created file may be read and written by everyone the umask allows.
TEST_F(DefaultCallbacks, CreatedFileModeFollowsTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    const std::string p = path("made");
    for (const Case &c : cases) {
        fs::remove(p);
        const mode_t previous = ::umask(c.umask);
        const int32_t handle = io_->open(io_, p.c_str(), 6);
        ::umask(previous);
        ASSERT_EQ(io_->isinvalid(io_, handle), 0);
        io_->close(io_, handle);
        struct stat made {};
        ASSERT_EQ(::stat(p.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, c.mode) << std::oct << "umask " << c.umask;
    }
}

TEST_F(DefaultCallbacks, HandleValues) {
    EXPECT_EQ(io_->invalid(io_), -1);
    EXPECT_EQ(io_->isinvalid(io_, -1), 1);
    EXPECT_EQ(io_->isinvalid(io_, 0), 0);
    io_->close(io_, -1);  // ignored
}

TEST_F(DefaultCallbacks, SeekMovesRelativeToEachOrigin) {
    const std::string p = path("seek");
    write_text(p, "0123456789");
    const int32_t h = io_->open(io_, p.c_str(), 1);
    ASSERT_EQ(io_->isinvalid(io_, h), 0);
    EXPECT_EQ(io_->seek(io_, h, 8, 0), 8);
    EXPECT_EQ(io_->seek(io_, h, -4, 1), 4);
    EXPECT_EQ(io_->seek(io_, h, 0, 2), 10);
    EXPECT_EQ(io_->seek(io_, h, -3, 2), 7);
    io_->close(io_, h);
}

// Offsets around 2^31 and 2^32 of a sparse file reach exactly the bytes there;
// a place no seek can reach fails and leaves the file where it was.
TEST_F(DefaultCallbacks, SixtyFourBitOffsetsOnASparseFile) {
    constexpr int64_t k2G = int64_t{1} << 31;
    constexpr int64_t k4G = int64_t{1} << 32;
    const int64_t size = k4G + 4096;
    const int64_t marks[] = {k2G - 9, k2G - 1, k2G, k2G + 3, k4G - 8, k4G - 1, k4G, k4G + 11};
    // Eight bytes at each mark that name it; overlapping marks are written in
    // order, and each is read back right after its own write below.
    auto mark_bytes = [](int64_t at) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((at >> (4 * i)) + i);
        return bytes;
    };
    const std::string p = path("sparse");
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);

    const int32_t h = io_->open(io_, p.c_str(), 1);
    ASSERT_EQ(io_->isinvalid(io_, h), 0);
    EXPECT_EQ(io_->seek(io_, h, 0, 2), size);
    for (const int64_t at : marks) {
        const std::string expected = mark_bytes(at);
        ASSERT_EQ(::pwrite(fd, expected.data(), 8, at), 8);
        char got[8] = {};
        EXPECT_EQ(io_->seek(io_, h, at, 0), at);
        EXPECT_EQ(io_->read(io_, h, got, 8), 8) << at;
        EXPECT_EQ(std::string(got, 8), expected) << at;
        EXPECT_EQ(io_->seek(io_, h, 0, 1), at + 8);
        // The same place from the current position and from the end.
        EXPECT_EQ(io_->seek(io_, h, -8, 1), at);
        EXPECT_EQ(io_->read(io_, h, got, 8), 8);
        EXPECT_EQ(std::string(got, 8), expected) << at;
        EXPECT_EQ(io_->seek(io_, h, at - size, 2), at);
        EXPECT_EQ(io_->read(io_, h, got, 8), 8);
        EXPECT_EQ(std::string(got, 8), expected) << at;
    }
    ::close(fd);

    EXPECT_EQ(io_->seek(io_, h, k2G + 3, 0), k2G + 3);
    struct Unreachable {
        int64_t offset;
        uint32_t origin;
    };
    const Unreachable unreachable[] = {
        {-1, 0},
        {-(k2G + 4), 1},
        {-(size + 1), 2},
        {std::numeric_limits<int64_t>::max(), 1},
        {std::numeric_limits<int64_t>::max(), 2},
        {0, 3},  // no such origin
        {0, 4},
    };
    for (const Unreachable &u : unreachable) {
        EXPECT_EQ(io_->seek(io_, h, u.offset, u.origin), -1) << u.offset << " from " << u.origin;
        EXPECT_EQ(io_->seek(io_, h, 0, 1), k2G + 3) << u.offset << " from " << u.origin;
    }
    io_->close(io_, h);
}

TEST_F(DefaultCallbacks, ReadAndWriteLimits) {
    const std::string p = path("rw");
    const int32_t h = io_->open(io_, p.c_str(), 3 | 4);
    ASSERT_EQ(io_->isinvalid(io_, h), 0);
    char buffer[8] = {};
    EXPECT_EQ(io_->write(io_, h, "abc", uint64_t{1} << 31), 0);
    EXPECT_EQ(io_->write(io_, h, "abc", 3), 3);
    EXPECT_EQ(io_->read(io_, h, buffer, 3), 0);  // at the end
    EXPECT_EQ(io_->seek(io_, h, 0, 0), 0);
    EXPECT_EQ(io_->read(io_, h, buffer, uint64_t{1} << 31), 0);
    EXPECT_EQ(io_->read(io_, h, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    io_->close(io_, h);
    EXPECT_EQ(io_->read(io_, h, buffer, 1), -1);  // closed handle
}

// Every entry of the service block reaches the client's callback of the same
// row with the client's user value, and hands back all 64 bits of its result.
TEST(ServiceBlock, ForwardsToClientWithUserValue) {
    CountingClient client;
    const vyn_utl record = client.record();
    vyn_instance *inst = vyn_const_utl(&client, &record, sizeof record);
    ASSERT_NE(inst, nullptr);
    qv_fileio *io = &inst->fileio;
    client.last_user = nullptr;
    void *block = io->alloc(io, 16);
    EXPECT_EQ(client.last_user, &client);
    io->free(io, block);
    EXPECT_EQ(client.frees, 1);
    EXPECT_EQ(io->open(io, "x", 1), 7);
    EXPECT_EQ(io->invalid(io), -2);
    EXPECT_EQ(io->isinvalid(io, -2), 1);
    EXPECT_EQ(io->seek(io, 7, int64_t{1} << 35, 0), (int64_t{1} << 35) + 1000);
    EXPECT_EQ(io->read(io, 7, nullptr, 5), (int64_t{1} << 40) + 5);
    EXPECT_EQ(io->write(io, 7, nullptr, uint64_t{1} << 33), int64_t{1} << 33);
    vyn_api_of(inst)->destroy(inst);
}

}  // namespace
