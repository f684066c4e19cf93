// The disks of the image window, listed from a crafted partition table: a
// disk that cannot be opened is passed over and the listing goes on. The
// disk listed is one the test makes up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/made_up_disks.h"
#include "base/temp_dir.h"
#include "test_window.h"
#include "windows/image_drives_view.h"
#include "tree_rows.h"

namespace {

// Tests the image window's disk list, built from a partition table file. Each test puts a fresh
// icon view in a test window. build() makes the drives view over that view from the given table
// path and shows the window. labels() reads column 0 of the view's model. One test lists a made-up
// disk between two names that cannot be opened, then checks the selected drive's name and size;
// the other gives a path with no file behind it and expects an empty list.
class ImageDrivesView : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        view = GTK_ICON_VIEW(w.add(gtk_icon_view_new(), true));
    }
    void build(const std::string& table) {
        drives.reset(new pel::image_drives_view_t(view, table));
        w.show();
    }
    std::vector<std::string> labels() const { return kavex_test::column_texts(gtk_icon_view_get_model(view), 0); }

    test_window_t w;
    GtkIconView* view = nullptr;
    temp_dir_t tmp;
    std::unique_ptr<pel::image_drives_view_t> drives;
};

TEST_F(ImageDrivesView, PassesOverDisksItCannotOpenAndListsTheRest) {
    const made_up_disks_t disks("disk", std::string(4 << 20, '\1'));
    const std::string disk = disks.path("disk");
    // The disk's line carries its path less the first five characters, with 4096 blocks for 4 MB;
    // the lines around it name disks that do not exist.
    const std::string table = tmp.write("partitions",
                                        "major minor  #blocks  name\n\n"
                                        " 254 0 100 kavex-no-such-disk\n"
                                        "   8 0 4096 " +
                                            disk.substr(5) +
                                            "\n"
                                            " 254 16 100 kavex-no-such-disk-2\n");
    build(table);

    EXPECT_EQ(std::vector<std::string>{"Disk 4 MB \n " + disk}, labels());
    // No row is selected right after build(), so no drive comes back until the first row is
    // selected.
    EXPECT_FALSE(drives->getSelectedDrive());
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_icon_view_select_path(view, first);
    gtk_tree_path_free(first);
    const boost::shared_ptr<pel::drive_t> drive = drives->getSelectedDrive();
    ASSERT_TRUE(drive);
    EXPECT_EQ(disk, drive->getName());
    EXPECT_EQ(uint64_t(4) << 20, drive->getSize());
}

TEST_F(ImageDrivesView, AnUnreadableTableListsNothing) {
    build(tmp / "no-table");
    EXPECT_TRUE(labels().empty());
    EXPECT_FALSE(drives->getSelectedDrive());
}

} // namespace
