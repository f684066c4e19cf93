// The disks of the image window, listed from a crafted partition table: a
// disk that cannot be opened is passed over and the listing goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "image_test_support.h"
#include "test_window.h"
#include "windows/image_drives_view.h"
#include "tree_rows.h"

namespace {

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
    tmp.write("disk", std::string(4 << 20, '\1'));
    image_test::loop_device_t loop(tmp / "disk");
    if (loop.name().empty())
        GTEST_SKIP() << "no loop device on this machine";
    const std::string loop_name = loop.name().substr(5); // after "/dev/"
    const std::string table = tmp.write("partitions",
                                        "major minor  #blocks  name\n\n"
                                        " 254 0 100 kavex-no-such-disk\n"
                                        "   7 0 4096 " +
                                            loop_name +
                                            "\n"
                                            " 254 16 100 kavex-no-such-disk-2\n");
    build(table);

    EXPECT_EQ(std::vector<std::string>{"Disk 4 MB \n " + loop.name()}, labels());
    EXPECT_FALSE(drives->getSelectedDrive());
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_icon_view_select_path(view, first);
    gtk_tree_path_free(first);
    const boost::shared_ptr<pel::drive_t> drive = drives->getSelectedDrive();
    ASSERT_TRUE(drive);
    EXPECT_EQ(loop.name(), drive->getName());
    EXPECT_EQ(uint64_t(4) << 20, drive->getSize());
}

TEST_F(ImageDrivesView, AnUnreadableTableListsNothing) {
    build(tmp / "no-table");
    EXPECT_TRUE(labels().empty());
    EXPECT_FALSE(drives->getSelectedDrive());
}

} // namespace
