// A restore of the stored file the person chose, to another file system:
// the copy is read through a descriptor of that very file, and a stored
// file written to while it is copied is not restored.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/folder_names.h"
#include "base/temp_dir.h"
#include "fileact/file_identity.h"
#include "store_fixture.h"

namespace {

// Two pieces of the copy, so that the stored file is written to between
// them.
const std::string content = std::string(64 * 1024, 'v') + "infected";

TEST(QuarantineRestoreChosen, AStoredFileWrittenToWhileItIsCopiedStaysInTheQuarantine) {
    store_fixture_t f;
    temp_dir_t shm("/dev/shm");
    const std::string folder = shm / "a";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    f.put(f.make_file("a/x.bin", content));
    const std::string stored = f.dir + "/x.bin";
    struct stat store {
    }, there{};
    ASSERT_EQ(0, ::stat(f.dir.c_str(), &store));
    ASSERT_EQ(0, ::stat(folder.c_str(), &there));
    if (store.st_dev == there.st_dev)
        GTEST_SKIP() << "/dev/shm is on the file system of " << f.dir;
    auto list = f.store.get_file_list();
    ASSERT_EQ(1u, list.size());
    const boost::optional<fileact::file_identity_t> chosen = fileact::file_identity_t::of(stored);
    ASSERT_TRUE(chosen);
    list[0]->status.original_name = folder + "/x.bin";
    bool written = false;
    f.store.set_step_hook([&](const char* step) {
        if (!written && std::string(step) == "restore_copy_piece_written") {
            std::ofstream(stored, std::ios::app) << "written meanwhile";
            written = true;
        }
    });
    fileact::file_identity_t placed;
    EXPECT_THROW(f.store.restore(*list[0], *chosen, boost::none, "restore", placed), std::exception);
    EXPECT_TRUE(written);
    EXPECT_EQ(std::vector<std::string>{}, kavex_test::names_in(folder));
    EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), kavex_test::names_in(f.dir));
}

} // namespace
