// The disk image writer on plain files standing in for disks: what lands in
// the target, how each end is reported, and that no name given to it can
// reach a shell or make it write through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/temp_dir.h"
#include "base/pel_io.h"
#include "image_test_support.h"
#include "main_loop_runner.h"
#include "windows/image_creator.h"

using kavex_test::run_until;
using pel::image_creator_t;

namespace {

class ImageCreator : public ::testing::Test {
protected:
    void SetUp() override {
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        creator.finished.connect([this](image_creator_t::IMAGE_STATUS s, const std::string& text) {
            ++ends;
            status = s;
            errors = text;
        });
    }
    void TearDown() override {
        // Nothing may outlive the test: a run still going is ended first.
        creator.cancel();
        run_until([this] { return !creator.is_active() && (started == 0 || ends > 0); });
        kavex_test::run_pending();
        pel::pel_io = nullptr;
        queue.reset();
    }

    void start(const std::string& device, const std::string& dir) {
        ++started;
        creator.start(boost::make_shared<pel::drive_t>(device, 0), dir);
    }
    // Turns the main loop until the outcome has been reported.
    bool finish() {
        return run_until([this] { return ends > 0; });
    }

    std::unique_ptr<pel::pel_io_t> queue;
    temp_dir_t tmp;
    image_creator_t creator;
    int started = 0;
    int ends = 0;
    image_creator_t::IMAGE_STATUS status = image_creator_t::IMAGE_CREATED;
    std::string errors;
};

TEST_F(ImageCreator, WritesTheDeviceCompressedAsItsBaseNameInTheFolder) {
    const std::string content = image_test::random_bytes(4 << 20);
    const std::string device = tmp.write("disk", content);
    const std::string dir = tmp / "out";
    ::mkdir(dir.c_str(), 0700);
    // An older, longer file of the same name is replaced whole.
    tmp.write("out/disk.gz", std::string(6 << 20, 'x'));
    ::chmod((dir + "/disk.gz").c_str(), 0644);

    start(device, dir);
    EXPECT_TRUE(creator.is_active());
    ASSERT_TRUE(finish());

    EXPECT_EQ(image_creator_t::IMAGE_CREATED, status) << errors;
    EXPECT_EQ(1, ends);
    EXPECT_FALSE(creator.is_active());
    EXPECT_EQ("", creator.get_status());
    bool whole = false;
    EXPECT_TRUE(image_test::gunzip(dir + "/disk.gz", &whole) == content);
    EXPECT_TRUE(whole);
    // The disk's every file is in it: for its maker's eyes only, also where
    // an older file stood open to all.
    struct stat st;
    ASSERT_EQ(0, ::stat((dir + "/disk.gz").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(ImageCreator, AFailureOfEitherProgramIsReportedWithItsErrorText) {
    const std::string dir = tmp / "out";
    ::mkdir(dir.c_str(), 0700);
    const std::string file = tmp.write("plain", "data");
    ::mkdir((tmp / "folder").c_str(), 0700);
    struct case_t {
        std::string device;
        std::string target; // the file made in the folder
        std::string error;  // part of the reported text
    } cases[] = {
        // The usual case of a user without rights to a disk: dd cannot open it.
        {tmp / "missing", dir + "/missing.gz", "No such file or directory"},
        // dd opens it but cannot read it.
        {tmp / "folder", dir + "/folder.gz", "Is a directory"},
        // Trailing slashes are cut before the base name is taken.
        {file + "//", dir + "/plain.gz", "Not a directory"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.device);
        ends = 0;
        start(c.device, dir);
        ASSERT_TRUE(finish());
        EXPECT_EQ(image_creator_t::IMAGE_FAILED, status);
        EXPECT_NE(std::string::npos, errors.find("dd: ")) << errors;
        EXPECT_NE(std::string::npos, errors.find(c.error)) << errors;
        struct stat st;
        EXPECT_EQ(0, ::lstat(c.target.c_str(), &st));
    }
}

TEST_F(ImageCreator, NamesAreTakenLiterallyAndLinksAtTheTargetAreNotFollowed) {
    const std::string content = image_test::random_bytes(64 << 10);
    // Text that a shell would run, in the folder's name and the device's.
    const std::string odd = "a $(touch MARKER) `touch MARKER2` \"q\" 'x' ; touch MARKER3 >";
    const std::string device = tmp.write(odd + "disk", content);
    const std::string dir = tmp / odd;
    ::mkdir(dir.c_str(), 0700);

    start(device, dir);
    ASSERT_TRUE(finish());
    EXPECT_EQ(image_creator_t::IMAGE_CREATED, status) << errors;
    EXPECT_TRUE(image_test::gunzip(dir + "/" + odd + "disk.gz") == content);
    for (const char* marker : {"MARKER", "MARKER2", "MARKER3"}) {
        EXPECT_NE(0, ::access(marker, F_OK)) << marker;
        EXPECT_NE(0, ::access((tmp / marker).c_str(), F_OK)) << marker;
    }

    // A link planted at the target: what it points to is left alone.
    const std::string victim = tmp.write("victim", "keep");
    ASSERT_EQ(0, ::symlink(victim.c_str(), (dir + "/linked.gz").c_str()));
    const std::string linked = tmp.write("linked", content);
    ends = 0;
    start(linked, dir);
    ASSERT_TRUE(finish());
    EXPECT_EQ(image_creator_t::IMAGE_FAILED, status);
    EXPECT_EQ("the image file is a symbolic link: " + dir + "/linked.gz", errors);
    EXPECT_EQ("keep", image_test::read_file(victim));

    // A fifo at the target fails at once instead of waiting for a reader.
    ASSERT_EQ(0, ::mkfifo((dir + "/fifo.gz").c_str(), 0600));
    const std::string fifo_device = tmp.write("fifo", content);
    ends = 0;
    start(fifo_device, dir);
    ASSERT_TRUE(finish());
    EXPECT_EQ(image_creator_t::IMAGE_FAILED, status);
    EXPECT_NE(std::string::npos, errors.find(dir + "/fifo.gz")) << errors;
    // With someone reading it, it opens, and is refused for what it is.
    const int reader = ::open((dir + "/fifo.gz").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_LE(0, reader);
    ends = 0;
    start(fifo_device, dir);
    ASSERT_TRUE(finish());
    ::close(reader);
    EXPECT_EQ(image_creator_t::IMAGE_FAILED, status);
    EXPECT_EQ("the image file is not a regular file: " + dir + "/fifo.gz", errors);
}

// A device that delivers what the test writes into it, for as long as the
// test holds it open.
class slow_device_t {
public:
    explicit slow_device_t(const std::string& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        // Read and write: opening never waits for the other side, and the
        // reader sees the end only when this side closes.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~slow_device_t() { close(); }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Writes as much as dd takes at this moment, without waiting.
    void offer() {
        static const std::string chunk = image_test::random_bytes(1 << 20, 1);
        const ssize_t n = ::write(fd_, chunk.data() + offset_, chunk.size() - offset_);
        if (n > 0)
            offset_ = (offset_ + static_cast<std::size_t>(n)) % chunk.size();
    }

private:
    std::string path_;
    int fd_ = -1;
    std::size_t offset_ = 0;
};

TEST_F(ImageCreator, TheStatusFollowsTheGrowingImage) {
    const std::string dir = tmp / "out";
    ::mkdir(dir.c_str(), 0700);
    slow_device_t device(tmp / "slow");
    start(tmp / "slow", dir);
    const std::string target = dir + "/slow.gz";

    // gzip writes in large steps: the device is fed until the image grows,
    // and again until it has grown further.
    double first = -1;
    ASSERT_TRUE(run_until([&] {
        device.offer();
        return (first = image_test::shown_size(creator.get_status(), target)) > 0;
    })) << creator.get_status();
    EXPECT_TRUE(run_until([&] {
        device.offer();
        return image_test::shown_size(creator.get_status(), target) > first;
    })) << creator.get_status();

    device.close();
    ASSERT_TRUE(finish());
    EXPECT_EQ(image_creator_t::IMAGE_CREATED, status) << errors;
    EXPECT_EQ("", creator.get_status());
}

// Only Cancel makes a cancellation: a program that someone else kills (the
// system, out of memory) makes a failure that says what ended it.
TEST_F(ImageCreator, CancelIsReportedAsCancelledAndAKillFromOutsideAsAFailure) {
    const std::string dir = tmp / "out";
    ::mkdir(dir.c_str(), 0700);
    const struct {
        const char* what;
        bool cancel;
        image_creator_t::IMAGE_STATUS status;
        const char* told;
    } cases[] = {
        {"cancel", true, image_creator_t::IMAGE_CANCELLED, ""},
        {"gzip killed", false, image_creator_t::IMAGE_FAILED, "gzip was ended by signal 9 (Killed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slow_device_t device(tmp / c.what);
        ends = 0;
        start(tmp / c.what, dir);
        std::vector<int> programs;
        ASSERT_TRUE(run_until([&] { return (programs = image_test::image_programs_of(::getpid())).size() == 2; }));

        if (c.cancel) {
            creator.cancel();
        } else {
            const std::vector<int> gzip = image_test::image_programs_of(::getpid(), "gzip");
            ASSERT_EQ(1u, gzip.size());
            ASSERT_EQ(0, ::kill(gzip[0], SIGKILL));
        }
        // dd, left alone, ends on its broken pipe once it has data to write.
        ASSERT_TRUE(run_until([&] {
            device.offer();
            return ends > 0;
        }));
        EXPECT_EQ(c.status, status) << errors;
        if (c.status == image_creator_t::IMAGE_FAILED) {
            // The broken pipe that ended dd follows from gzip's end and is
            // not told.
            EXPECT_EQ(c.told, errors);
        }
        EXPECT_FALSE(creator.is_active());
        for (int pid : programs)
            EXPECT_TRUE(image_test::process_gone(pid)) << pid;
        // A second cancel once it has ended reaches nobody, and changes
        // nothing of the next image.
        creator.cancel();
    }
}

TEST_F(ImageCreator, CancelBeforeAnyStartDoesNothing) {
    creator.cancel();
    EXPECT_FALSE(creator.is_active());
    EXPECT_EQ("", creator.get_status());
}

} // namespace
