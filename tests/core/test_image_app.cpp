// The disk image page inside the running program: built on first use, bad
// input answered with a message that changes nothing, and an image written,
// refused or cancelled with the truth in the journal. The disks imaged are
// the test's own, listed in a partition table of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/glade_xml.h"
#include "base/made_up_disks.h"
#include "base/temp_dir.h"
#include "core/control_panel/control_panel.h"
#include "journaled.h"
#include "main_loop_runner.h"
#include "status_bar.h"
#include "tests/windows/image_test_support.h"
#include "windows/image_window.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

// Every page lookup below goes through this chain from the "Image" component to its form's
// widgets, and nothing in the chain is checked for null.
GtkWidget* page(const char* name) { return pel::pel_main()->component("Image")->xml_form()->xml()->get(name); }

// The button's label tells the page's state: "Create" while idle and "Cancel" while an image is
// being written, so the checks below wait on it.
std::string button_label() { return gtk_button_get_label(GTK_BUTTON(page("create_button"))); }

bool sensitive(const char* name) { return gtk_widget_is_sensitive(page(name)); }

// The first click also builds the page's controller, as the first test shows with the image window
// null before it and set after it.
void switch_to_image() { gtk_button_clicked(GTK_BUTTON(widget("image_togglebutton"))); }

// Selects the icon whose label ends with the device name (none for a null
// name); false when there is no such icon.
bool select_drive(const char* device) {
    // Unselecting first keeps a previous case's disk from carrying over, so a null device leaves
    // no disk selected, which is the "Select a disk" case.
    GtkIconView* view = GTK_ICON_VIEW(page("drives_iconview"));
    gtk_icon_view_unselect_all(view);
    if (!device)
        return true;
    GtkTreeModel* model = gtk_icon_view_get_model(view);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        // Column 0 holds the icon's label, and a label matches when its last characters equal the
        // device name.
        const std::string text = kavex_test::cell_text(model, &it, 0);
        // The size check keeps the subtraction below from wrapping around when the label is
        // shorter than the device name.
        if (text.size() >= std::string(device).size() &&
            text.compare(text.size() - std::string(device).size(), std::string::npos, device) == 0) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &it);
            gtk_icon_view_select_path(view, path);
            gtk_tree_path_free(path);
            // Only the first matching icon is selected.
            return true;
        }
    }
    // A false result lets the callers fail at once when the test's disk is not listed.
    return false;
}

// The idle state is the Create label, a hidden progress bar and all three inputs usable.
void expect_idle() {
    EXPECT_EQ("Create", button_label());
    EXPECT_FALSE(visible(page("progressbar")));
    for (const char* name : {"drives_iconview", "path_entry", "browse_button"})
        EXPECT_TRUE(sensitive(name)) << name;
}

// This is the opposite of idle: the label reads Cancel, the bar is shown and the inputs are locked
// while a write runs.
void expect_writing() {
    EXPECT_EQ("Cancel", button_label());
    EXPECT_TRUE(visible(page("progressbar")));
    for (const char* name : {"drives_iconview", "path_entry", "browse_button"})
        EXPECT_FALSE(sensitive(name)) << name;
}

// The same button cancels while an image is being written, so calling this during a write cancels
// it.
void create(const std::string& folder) {
    gtk_entry_set_text(GTK_ENTRY(page("path_entry")), folder.c_str());
    gtk_button_clicked(GTK_BUTTON(page("create_button")));
}

TEST(ImageApp, TheControllerIsBuiltOnFirstUseAndBadInputOnlyGivesAMessage) {
    quiet_home_t home;
    temp_dir_t tmp;
    const std::string file = tmp.write("file", "x");
    // A disk to select: nothing is written to it or from it.
    const made_up_disks_t disks("disk", std::string(1 << 20, '\0'));
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // Before the page is first shown, no controller exists yet.
        EXPECT_EQ(nullptr, pel::pel_main()->image_window());
        switch_to_image();
        pel::image_window_t* const built = pel::pel_main()->image_window();
        EXPECT_NE(nullptr, built);
        EXPECT_TRUE(visible(page("image_main_box")));
        EXPECT_EQ(home.path, gtk_entry_get_text(GTK_ENTRY(page("path_entry"))));
        expect_idle();
        gtk_button_clicked(GTK_BUTTON(widget("togglebutton1")));
        EXPECT_FALSE(visible(page("image_main_box")));
        switch_to_image();
        // Leaving the page and coming back reuses the controller that was built first, and builds
        // no new one.
        EXPECT_EQ(built, pel::pel_main()->image_window());

        // A cancelled chooser leaves the folder as it was.
        {
            // The answer is set up before the click, so the chooser is answered with Cancel when
            // it appears.
            dialog_answer_t answer([](GtkDialog* chooser) { gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL); });
            gtk_button_clicked(GTK_BUTTON(page("browse_button")));
            EXPECT_TRUE(answer.answered());
            EXPECT_EQ(home.path, gtk_entry_get_text(GTK_ENTRY(page("path_entry"))));
        }

        const std::string made_up = disks.path("disk");
        const char* const disk = made_up.c_str();
        // Each case gives one bad input, and each must end in an information box with the given
        // text.
        const struct {
            const char* device;
            std::string folder;
            const char* message;
        } cases[] = {
            {nullptr, tmp.path(), "Select a disk"},
            {disk, "", "Select the path to save image"},
            {disk, tmp / "missing", "Path does not exist"},
            {disk, file, "Path is not a directory"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            ASSERT_TRUE(select_drive(c.device));
            // A known status text shows whether a refused case changed the status bar, which it
            // must not do.
            pel::pel_main()->panel()->set_status_text("before");
            std::string title, text;
            dialog_answer_t answer([&](GtkDialog* box) {
                title = gtk_window_get_title(GTK_WINDOW(box));
                gchar* t = nullptr;
                g_object_get(box, "text", &t, nullptr);
                text = t ? t : "";
                g_free(t);
                gtk_dialog_response(box, GTK_RESPONSE_OK);
            });
            create(c.folder);
            EXPECT_TRUE(answer.answered());
            EXPECT_EQ("Information", title);
            EXPECT_EQ(c.message, text);
            expect_idle();
            EXPECT_EQ("before", status_bar_text());
        }
        // Pending jobs run first so that a journal entry written late would still be seen by the
        // check below.
        kavex_test::run_pending();
        // Bad input gives only the box and never a journal entry from the image creator.
        for (const auto& m : pel::journal()->get_messages())
            EXPECT_NE("Image creator", m.component) << m.text;
    }));
    // Nothing was written anywhere.
    EXPECT_EQ(std::vector<std::string>{"file"}, [&] {
        // The folder must hold just the test's file: no image and no part of one was written.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            names.push_back(e.path().filename());
        return names;
    }());
}

TEST(ImageApp, AnImageIsWrittenAndALinkAtItsNameIsRefused) {
    temp_dir_t tmp;
    // Random content of 4 MiB makes the unzipped image match the disk only if every byte came
    // through.
    const std::string content = image_test::random_bytes(4 << 20);
    const made_up_disks_t disks("disk", content);
    const std::string base = "disk";
    // Text a shell would run, in the folder's name.
    const std::string odd = tmp / "a $(touch MARKER) `touch MARKER2` \"q\" ; touch MARKER3";
    const std::string linked = tmp / "linked";
    ::mkdir(odd.c_str(), 0700);
    ::mkdir(linked.c_str(), 0700);
    const std::string victim = tmp.write("victim", "keep");
    // The link sits at the image's own name, the disk's name plus ".gz", and points at a file that
    // must keep its text.
    ASSERT_EQ(0, ::symlink(victim.c_str(), (linked + "/" + base + ".gz").c_str()));

    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        switch_to_image();
        ASSERT_TRUE(select_drive(disks.path("disk").c_str()));

        // A link is refused only after writing has begun, so the page first shows the writing
        // state and then returns to idle with the failure journaled.
        create(linked);
        expect_writing();
        EXPECT_TRUE(
            journaled(pel::notify::errors, "Image creator",
                      "Image creation failed: the image file is a symbolic link: " + linked + "/" + base + ".gz"));
        EXPECT_TRUE(run_until([] { return button_label() == "Create"; }));
        expect_idle();
        EXPECT_EQ("Image creation failed", status_bar_text());

        create(odd);
        expect_writing();
        EXPECT_EQ("Image creation started", status_bar_text());
        EXPECT_TRUE(journaled(pel::notify::info, "Image creator", "Image has been created"));
        EXPECT_TRUE(run_until([] { return button_label() == "Create"; }));
        expect_idle();
        EXPECT_EQ("Image has been created", status_bar_text());
    }));
    bool whole = false;
    // The flag says whether the gzip stream was complete, so a cut-off image fails even if its
    // prefix matches.
    EXPECT_TRUE(image_test::gunzip(odd + "/" + base + ".gz", &whole) == content);
    EXPECT_TRUE(whole);
    EXPECT_EQ("keep", image_test::read_file(victim));
    for (const char* marker : {"MARKER", "MARKER2", "MARKER3"})
        EXPECT_NE(0, ::access(marker, F_OK)) << marker;
}

namespace {

// A disk far larger than any machine images in the time a test looks: a
// sparse file costs no space.
struct endless_disk_t {
    // The members are set up before this body runs, so the file exists when it is stretched to 64
    // << 30 bytes, 64 GiB of holes.
    endless_disk_t() { EXPECT_EQ(0, ::truncate(path.c_str(), off_t(64) << 30)); }
    const made_up_disks_t disks{"big", ""};
    const std::string path = disks.path("big");
};

} // namespace

TEST(ImageApp, TheStatusShowsTheGrowingImageUntilCancelEndsEveryProgram) {
    temp_dir_t tmp;
    const endless_disk_t disk;
    const std::string target = tmp.path() + "/big.gz";

    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        switch_to_image();
        ASSERT_TRUE(select_drive(disk.path.c_str()));
        create(tmp.path());
        double first = -1, later = -1;
        // The first nonzero size shown for the target, then a larger one, shows that the status
        // follows the image as it grows.
        ASSERT_TRUE(run_until([&] { return (first = image_test::shown_size(status_bar_text(), target)) > 0; }))
            << status_bar_text();
        EXPECT_TRUE(run_until([&] { return (later = image_test::shown_size(status_bar_text(), target)) > first; }))
            << status_bar_text();
        expect_writing();

        std::vector<int> programs;
        // Two programs of this process write the image, and their ids are kept to check that
        // Cancel ends each of them.
        ASSERT_TRUE(run_until([&] { return (programs = image_test::image_programs_of(::getpid())).size() == 2; }));
        // While writing, this click is Cancel.
        gtk_button_clicked(GTK_BUTTON(page("create_button")));
        EXPECT_TRUE(journaled(pel::notify::info, "Image creator", "Image creation cancelled"));
        EXPECT_TRUE(run_until([] { return button_label() == "Create"; }));
        expect_idle();
        EXPECT_EQ("Image creation cancelled", status_bar_text());
        for (int pid : programs)
            EXPECT_TRUE(run_until([pid] { return image_test::process_gone(pid); })) << pid;
    }));
}

// Only Cancel cancels: a compressor that the system kills (out of memory)
// fails the image, and the journal says what ended it.
TEST(ImageApp, AProgramKilledFromOutsideFailsTheImageAndSaysWhatEndedIt) {
    temp_dir_t tmp;
    const endless_disk_t disk;

    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        switch_to_image();
        ASSERT_TRUE(select_drive(disk.path.c_str()));
        create(tmp.path());
        std::vector<int> programs;
        ASSERT_TRUE(run_until([&] { return (programs = image_test::image_programs_of(::getpid())).size() == 2; }));
        // One of the two programs is gzip, and killing it from outside must read as a failure, not
        // a cancel.
        const std::vector<int> gzip = image_test::image_programs_of(::getpid(), "gzip");
        ASSERT_EQ(1u, gzip.size());
        ASSERT_EQ(0, ::kill(gzip[0], SIGKILL));

        EXPECT_TRUE(journaled(pel::notify::errors, "Image creator",
                              "Image creation failed: gzip was ended by signal 9 (Killed)"));
        EXPECT_TRUE(run_until([] { return button_label() == "Create"; }));
        expect_idle();
        EXPECT_EQ("Image creation failed", status_bar_text());
        // No cancel message may appear, because only the button cancels.
        for (const auto& m : pel::journal()->get_messages())
            EXPECT_NE("Image creation cancelled", m.text);
        // The other program must end as well once the compressor has been killed.
        for (int pid : programs)
            EXPECT_TRUE(run_until([pid] { return image_test::process_gone(pid); })) << pid;
    }));
}

} // namespace
