/*
 * Checks that pel_pictures reads each packaged picture from the kavex-pel data directory and hands
 * back the same pointer on later calls, comparing results pixel by pixel with a fresh read of the
 * file. Further tests cover the numbered animation frames, the notify bubble chosen by label
 * length, the icon chosen per report entry and per path, and what is logged for missing or damaged
 * files. That last case runs in a forked child that re-executes this program with an altered copy
 * of the data directory bind-mounted over the real one, so the icons the parent already read are
 * left as they are.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "base/file_util.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "desktop/pel_pictures.h"
#include "log_capture.h"
#include "threats/report_entry.h"

namespace {

// Every expected path and every reference picture in these tests is built from this directory.
std::string data_dir() { return pel::values::kavex_bin_dir() + "/doc/kavex-pel"; }

struct single_icon_t {
    const char* name;
    // Accessor expected to return a pixbuf that is read once and then kept.
    GdkPixbuf* (*function)();
};

// "file.png" is listed twice, for clean_icon and file_icon, so both are checked against the same
// file.
const single_icon_t single_icons[] = {
    {"tray.png", pel_pictures::tray_icon},
    {"tray-warning.png", pel_pictures::tray_warning_icon},
    {"tray-updating-1.png", pel_pictures::tray_updating_icon},
    {"start.png", pel_pictures::start_small_icon},
    {"stop.png", pel_pictures::stop_small_icon},
    {"hdd128.png", pel_pictures::hdd_icon},
    {"archive-threat.png", pel_pictures::archive_threat},
    {"hide-hidden-files.png", pel_pictures::hide_hidden_icon},
    {"show-hidden-files.png", pel_pictures::show_hidden_icon},
    {"undo-to-path.png", pel_pictures::restore_to},
    {"undo.png", pel_pictures::restore},
    {"automate-tools.png", pel_pictures::automatic_icon},
    {"manual-tools.png", pel_pictures::manual_icon},
    {"lupa-warn.png", pel_pictures::lupa_warn},
    {"lupa.png", pel_pictures::lupa},
    {"move_to_quarantine.png", pel_pictures::move_to_quarantine},
    {"remove.png", pel_pictures::remove},
    {"cure.png", pel_pictures::cure},
    {"32.png", pel_pictures::password_icon},
    {"shield_red.png", pel_pictures::cured_shield},
    {"shield_green.png", pel_pictures::info_shield},
    {"shield_yellow.png", pel_pictures::warning_shield},
    {"file.png", pel_pictures::clean_icon},
    {"scanner-16.png", pel_pictures::scanner_icon},
    {"warlin-16.png", pel_pictures::warlin_icon},
    {"not-checked.png", pel_pictures::notchecked_icon},
    {"suspicious.png", pel_pictures::suspicious_icon},
    {"infected.png", pel_pictures::infections_icon},
    {"threat.png", pel_pictures::threats_icon},
    {"archive.png", pel_pictures::archive_icon},
    {"folder.png", pel_pictures::dir_icon},
    {"file.png", pel_pictures::file_icon},
    {"temporary.png", pel_pictures::temp_file_icon},
};

// Same size and the same pixels.
bool same_picture(GdkPixbuf* a, GdkPixbuf* b) {
    // Rowstride must match as well, because the memcmp below spans rowstride times height bytes. A
    // null on either side returns false, so a missing file fails the comparison instead of
    // crashing it.
    if (!a || !b || gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) ||
        gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_rowstride(a) != gdk_pixbuf_get_rowstride(b))
        return false;
    // For example, a 16x16 picture with rowstride 64 compares 64 * 16 = 1024 bytes.
    return std::memcmp(gdk_pixbuf_get_pixels(a), gdk_pixbuf_get_pixels(b),
                       size_t(gdk_pixbuf_get_rowstride(a)) * gdk_pixbuf_get_height(a)) == 0;
}

GdkPixbuf* from_file(const std::string& name) {
    // The caller owns the returned reference and must g_object_unref it. The error is dropped, so
    // a missing or unreadable file just gives nullptr.
    return gdk_pixbuf_new_from_file((data_dir() + "/" + name).c_str(), nullptr);
}

// Pads to the frame file names: 5 gives "05", 12 gives "12".
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

} // namespace

TEST(PelPictures, EveryIconIsReadOnceAndShared) {
    // Captures the log so the test can require that reading pictures that are present writes
    // nothing.
    kavex_test::log_capture log;
    for (const single_icon_t& icon : single_icons) {
        GdkPixbuf* first = icon.function();
        ASSERT_NE(nullptr, first) << icon.name;
        // The same pointer on the second call shows the picture is kept, not read again.
        EXPECT_EQ(first, icon.function()) << icon.name;
        GdkPixbuf* file = from_file(icon.name);
        EXPECT_TRUE(same_picture(file, first)) << icon.name;
        g_object_unref(file);
    }
    EXPECT_TRUE(log.lines().empty());
    // Two functions of one file keep images of their own.
    EXPECT_NE(pel_pictures::file_icon(), pel_pictures::clean_icon());
}

TEST(PelPictures, TrayRecordsHoldTheFullPath) {
    const struct {
        const pel_pictures::icon_data_t* (*function)();
        GdkPixbuf* (*single)();
        const char* name;
    } records[] = {{pel_pictures::tray_icon_data, pel_pictures::tray_icon, "tray.png"},
                   {pel_pictures::tray_warning_icon_data, pel_pictures::tray_warning_icon, "tray-warning.png"}};
    for (const auto& r : records) {
        // The record is a separate read from the single icon: same file, different pixbuf.
        const pel_pictures::icon_data_t* data = r.function();
        ASSERT_NE(nullptr, data->pixbuf);
        EXPECT_EQ(data_dir() + "/" + r.name, data->path);
        // Repeated calls return the same record, not a new one.
        EXPECT_EQ(data, r.function());
        EXPECT_NE(r.single(), data->pixbuf); // read apart from the single icon
    }
}

TEST(PelPictures, FramesComeInTheOrderOfTheirNumbers) {
    // Both frame lists come back by value; comparing the vectors checks that the pointers inside
    // stay the same between calls.
    const std::vector<GdkPixbuf*> scan = pel_pictures::scanning_pixbufs();
    const std::vector<GdkPixbuf*> update = pel_pictures::updater_pixbufs();
    ASSERT_EQ(12u, scan.size());
    ASSERT_EQ(12u, update.size());
    EXPECT_EQ(scan, pel_pictures::scanning_pixbufs());
    for (int f = 1; f <= 12; ++f) {
        for (const auto& list : {std::make_pair("scan_128_", &scan), std::make_pair("update_48_", &update)}) {
            GdkPixbuf* file = from_file(list.first + two_digits(f) + ".png");
            // Index f - 1 must hold file number f, so the frames are ordered by number.
            EXPECT_TRUE(same_picture(file, (*list.second)[f - 1])) << list.first << f;
            // Each frame is a picture of its own.
            EXPECT_FALSE(same_picture(file, (*list.second)[f % 12])) << list.first << f;
            g_object_unref(file);
        }
    }

    const std::vector<const pel_pictures::icon_data_t*>& tray = pel_pictures::updater_tray_icon_datas();
    ASSERT_EQ(8u, tray.size());
    // The tray frame records come back by reference, and the same vector is returned each time.
    EXPECT_EQ(&tray, &pel_pictures::updater_tray_icon_datas());
    const std::vector<GdkPixbuf*> tray_pixbufs = pel_pictures::updater_tray_pixbufs();
    ASSERT_EQ(8u, tray_pixbufs.size());
    for (size_t f = 0; f < tray.size(); ++f) {
        // Tray frame names are numbered 1 to 8 without zero padding, unlike the scan and update
        // frames.
        EXPECT_EQ(data_dir() + "/tray-updating-" + std::to_string(f + 1) + ".png", tray[f]->path);
        EXPECT_NE(nullptr, tray[f]->pixbuf);
        // Records and plain pixbufs are two separate reads of the same files: different pointers,
        // equal pixels.
        EXPECT_NE(tray[f]->pixbuf, tray_pixbufs[f]); // two lists, two reads
        EXPECT_TRUE(same_picture(tray[f]->pixbuf, tray_pixbufs[f]));
    }
}

TEST(PelPictures, NotifyBubbleByLabelLength) {
    const struct {
        unsigned long length;
        const char* name;
    } cases[] = {{0, "2-round.png"}, {1, "2-round.png"},  {2, "2-round.png"},    {3, "2-medium.png"},
                 {4, "2-long.png"},  {5, "2-longx2.png"}, {1000, "2-longx2.png"}};
    for (const auto& c : cases) {
        GdkPixbuf* file = from_file(c.name);
        GdkPixbuf* bubble = pel_pictures::notify_area(c.length);
        EXPECT_TRUE(same_picture(file, bubble)) << c.length;
        // Each bubble is kept once read, like the single icons.
        EXPECT_EQ(bubble, pel_pictures::notify_area(c.length));
        g_object_unref(file);
    }
    // The panel measures labels in bytes: one two-byte character is a
    // two-character bubble.
    EXPECT_EQ(pel_pictures::notify_area(2), pel_pictures::notify_area(std::string("\xc3\xa9").size()));
    EXPECT_NE(pel_pictures::notify_area(2), pel_pictures::notify_area(3));
}

TEST(PelPictures, EntryIcons) {
    using namespace report;
    const struct {
        entry_info_t entry;
        GdkPixbuf* icon;
    } cases[] = {
        {entry_info_t(), pel_pictures::clean_icon()},
        {entry_info_t(entry_clean), pel_pictures::clean_icon()},
        {entry_info_t(entry_skipped), pel_pictures::notchecked_icon()},
        {entry_info_t(entry_error), pel_pictures::notchecked_icon()},
        {entry_info_t(entry_archive), pel_pictures::archive_icon()},
        {entry_info_t(entry_action, entry_action_cured), pel_pictures::clean_icon()},
        {entry_info_t(entry_threat, entry_virus_infected), pel_pictures::infections_icon()},
        {entry_info_t(entry_threat, entry_virus_modification), pel_pictures::infections_icon()},
        {entry_info_t(entry_threat, entry_virus_suspicious), pel_pictures::suspicious_icon()},
        {entry_info_t(entry_threat, entry_virus_adware), pel_pictures::threats_icon()},
        {entry_info_t(entry_threat, entry_virus_dialer), pel_pictures::threats_icon()},
        {entry_info_t(entry_threat, entry_virus_joke), pel_pictures::threats_icon()},
        {entry_info_t(entry_threat, entry_virus_riskware), pel_pictures::threats_icon()},
        {entry_info_t(entry_threat, entry_virus_hacktool), pel_pictures::threats_icon()},
        // A threat of a kind the reader did not know is still a threat.
        {entry_info_t(entry_threat, entry_virus_unknown), pel_pictures::threats_icon()},
        {entry_info_t(entry_threat, entry_virus_type_t(9)), pel_pictures::threats_icon()},
        {entry_info_t(entry_type_t(7)), pel_pictures::clean_icon()},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Requiring non-null first stops two missing icons from passing as an equal pair of nulls.
        ASSERT_NE(nullptr, cases[i].icon) << i;
        EXPECT_EQ(cases[i].icon, pel_pictures::entry_type_icon(cases[i].entry)) << i;
    }
}

TEST(PelPictures, PathAndFileIcons) {
    temp_dir_t tmp;
    boost::filesystem::create_directory(tmp / "dir");
    write_text(tmp / "file", "x");
    // The symlinks make path_type_icon follow links: a link to a directory counts as a directory,
    // and a dangling link as a file.
    ASSERT_EQ(0, symlink((tmp / "dir").c_str(), (tmp / "link-to-dir").c_str()));
    ASSERT_EQ(0, symlink((tmp / "missing").c_str(), (tmp / "dangling").c_str()));
    EXPECT_EQ(pel_pictures::dir_icon(), pel_pictures::path_type_icon(tmp / "dir"));
    EXPECT_EQ(pel_pictures::dir_icon(), pel_pictures::path_type_icon(tmp / "link-to-dir"));
    EXPECT_EQ(pel_pictures::file_icon(), pel_pictures::path_type_icon(tmp / "file"));
    EXPECT_EQ(pel_pictures::file_icon(), pel_pictures::path_type_icon(tmp / "dangling"));
    // A path that does not exist at all also gets the file icon.
    EXPECT_EQ(pel_pictures::file_icon(), pel_pictures::path_type_icon(tmp / "missing"));
    // file_tipe_icon gives the file icon even for a directory and for an empty path.
    EXPECT_EQ(pel_pictures::file_icon(), pel_pictures::file_tipe_icon(tmp / "dir"));
    EXPECT_EQ(pel_pictures::file_icon(), pel_pictures::file_tipe_icon(""));
}

namespace {

// The child sets this variable; only its presence lets the disabled test below do its work.
const char* const private_data_env = "KAVEX_TEST_PRIVATE_DATA_DIR";

// Runs the test `filter` of this program in a child that sees `replacement`
// in place of the packaged data directory (a private mount namespace, so
// that the tests running beside it keep the real one, and a fresh process,
// so that no icon was read before). Returns the child's exit status, or -1
// when no mount namespace can be had here.
int run_with_data_dir(const std::string& replacement, const std::string& filter) {
    const pid_t child = fork();
    if (child == 0) {
        // When a mount namespace alone is refused, the child creates a user namespace too, mapping
        // its own uid and gid onto themselves so that it may mount. Writing "deny" to setgroups is
        // required before an unprivileged process may write gid_map.
        if (unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(100);
            write_text("/proc/self/setgroups", "deny");
            write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
            write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        }
        // Making every mount private first keeps the bind mount from spreading back into the
        // parent's namespace.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(replacement.c_str(), data_dir().c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(100);
        setenv(private_data_env, replacement.c_str(), 1);
        const std::string arg = "--gtest_filter=" + filter;
        // Re-executing through /proc/self/exe starts with no icon read yet. The disabled-tests
        // flag is needed because the target test is named DISABLED_.
        execl("/proc/self/exe", "test_core", "--gtest_also_run_disabled_tests", arg.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails.
        _exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal reports 99, a non-zero status that fails the parent test.
    if (!WIFEXITED(status))
        return 99;
    // Exit code 100 means the namespace or mount setup failed, so it maps to -1 and the parent
    // skips. A failing gtest run exits non-zero and fails the parent.
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

} // namespace

TEST(PelPictures, AMissingIconIsNullAndSaysSoAtEveryCall) {
    temp_dir_t tmp;
    const std::string copy = tmp / "data";
    boost::filesystem::create_directory(copy);
    // The pictures only: the data directory also holds the help pages'.
    for (boost::filesystem::directory_iterator it(data_dir()), end; it != end; ++it)
        if (boost::filesystem::is_regular_file(it->path()))
            boost::filesystem::copy_file(it->path(), copy + "/" + it->path().filename().string());
    // Asserting the removal proves the copy really had the file, so the missing-icon checks below
    // test something.
    ASSERT_TRUE(boost::filesystem::remove(copy + "/hdd128.png"));
    // The damaged frame 5 and the emptied shield_red.png stand for a picture that cannot be loaded
    // and an empty file.
    write_text(copy + "/scan_128_05.png", "not a picture");
    write_text(copy + "/shield_red.png", "");
    // All eight tray-updating frames go, while tray.png stays, so the single tray icon must still
    // load.
    for (int f = 1; f <= 8; ++f)
        boost::filesystem::remove(copy + "/tray-updating-" + std::to_string(f) + ".png");

    const int status = run_with_data_dir(copy, "PelPicturesInPrivateDataDir.*");
    if (status == -1)
        GTEST_SKIP() << "no mount namespace for a private data directory";
    EXPECT_EQ(0, status);
}

// Run by the test above in a child of its own, which enables it.
TEST(PelPicturesInPrivateDataDir, DISABLED_MissingAndDamagedPictures) {
    // Without the variable, the test was started by the disabled-tests flag outside the child and
    // would see the real data directory.
    if (!getenv(private_data_env))
        GTEST_SKIP() << "runs only inside AMissingIconIsNullAndSaysSoAtEveryCall";
    kavex_test::log_capture log;
    EXPECT_EQ(nullptr, pel_pictures::hdd_icon());
    // Calling again logs "not found" again: the expected log holds two hdd128 lines.
    EXPECT_EQ(nullptr, pel_pictures::hdd_icon());
    // The empty file logs "not found" at LOG_ERR, like a missing one, not the "cannot load"
    // warning.
    EXPECT_EQ(nullptr, pel_pictures::cured_shield());
    GdkPixbuf* tray = pel_pictures::tray_icon();
    EXPECT_NE(nullptr, tray);
    EXPECT_EQ(tray, pel_pictures::tray_icon());

    const std::vector<GdkPixbuf*> frames = pel_pictures::scanning_pixbufs();
    // The unreadable frame 5 is dropped and the list closes up, leaving 11 entries.
    ASSERT_EQ(11u, frames.size());
    // The second call writes no new warning, so the shortened list is kept.
    EXPECT_EQ(frames, pel_pictures::scanning_pixbufs());
    GdkPixbuf* sixth = from_file("scan_128_06.png");
    EXPECT_TRUE(same_picture(sixth, frames[4])); // frame 6 follows frame 4 now
    g_object_unref(sixth);

    // No matching frame: an empty list, and nothing said.
    EXPECT_TRUE(pel_pictures::updater_tray_icon_datas().empty());
    EXPECT_TRUE(pel_pictures::updater_tray_pixbufs().empty());

    const std::vector<std::pair<unsigned long, std::string>> expected = {
        {LOG_ERR, "hdd128.png not found"},
        {LOG_ERR, "hdd128.png not found"},
        {LOG_ERR, "shield_red.png not found"},
        {LOG_WARNING, "cannot load pixbuf from " + data_dir() + "/scan_128_05.png"},
    };
    // The log lines must appear in the order of the calls above. Pictures that cannot be loaded
    // are logged at LOG_WARNING, missing ones at LOG_ERR.
    EXPECT_EQ(expected, log.lines());
}
