// A state file that cannot be saved (a folder in its place, a full file
// system) is saved once the cause is gone, with the newest state, without a
// further change to ask for it: a kill after that loses nothing. The person
// is told once, in the journal and its pop-up, with the file and the reason,
// and told when it is saved again. One table: each cause with every state
// file the program keeps, in two runs each, the kill between them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/conditions.h"
#include "base/dialog_answer.h"
#include "base/store_soon.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "journaled.h"
#include "log_capture.h"
#include "pel_program.h"
#include "private_mounts.h"
#include "result_lists.h"
#include "scan_modes_file.h"
#include "scanner/pel_scanner.h"
#include "threats/results.h"
#include "threat_popup.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::read_file;

// The stand-in daemon, no monitor (its sockets lead nowhere), whose settings
// ask the user about infected files; not a first start, with fresh bases.
struct kept_home_t : engine_home_t {
    kept_home_t() {
        std::ofstream(kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream(scanned_threat()) << "KAVEX-TEST-INFECTED";
        ::mkdir(added_target().c_str(), 0700);
    }
    std::string scanned_threat() const { return path + "/scanned.com"; }
    std::string monitor_threat(int i) const { return path + "/monitored" + std::to_string(i) + ".com"; }
    std::string added_target() const { return path + "/added target"; }
};

void fresh_bases() { write_bases_stamp(0); }

GtkWidget* scanner_page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }
GtkWidget* journal_widget(const char* name) {
    return pel::pel_main()->component("Journal")->xml_form()->xml()->get(name);
}

const char* const new_mode = "Kept mode";

// The numbers of both statistics panels, as shown, one "name number" a line.
std::string panel_numbers() {
    // Drawn now, not at the next refresh.
    pel::pel_main()->results()->increment_scanner_scanned(0);
    std::string text;
    for (const char* name : {"infected", "threats"})
        text += std::string("results ") + name + " " +
                gtk_label_get_text(
                    GTK_LABEL(pel::pel_main()->component("Results")->get_widget(std::string(name) + "_label"))) +
                "\n";
    for (const char* name : {"infected", "threats"})
        text += std::string("scan ") + name + " " +
                gtk_label_get_text(GTK_LABEL(scanner_page((std::string(name) + "_label").c_str()))) + "\n";
    return text;
}

struct run_t {
    const kept_home_t& home;
    // What the statistics panels showed before the kill.
    std::string numbers_file;
};

// A state file of the program: what the person does that it keeps, and what
// the next start shows of it.
struct kept_file_t {
    const char* file;
    // What the file holds, in the words the person is told.
    const char* what;
    std::function<void(const run_t&)> change;
    std::function<void(const run_t&)> shown;
};

bool scanner_ready() {
    if (!run_until([] { return pel::pel_scanner->enabled(); }))
        return false;
    pel::pel_scanner->set_es_rights(true);
    return true;
}

const std::vector<kept_file_t>& kept_files() {
    static const std::vector<kept_file_t> files = {
        {".results", "the scan results",
         [](const run_t& r) {
             for (int i = 1; i <= 3; ++i) {
                 std::ofstream(r.home.monitor_threat(i)) << "virus";
                 ASSERT_EQ("no reply", notify(r.home.monitor_threat(i), "1"));
             }
             ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), r.home.monitor_threat(3)) == ""; }));
         },
         [](const run_t& r) {
             for (int i = 1; i <= 3; ++i)
                 EXPECT_EQ("", action_of(list_rows("Results"), r.home.monitor_threat(i))) << i;
         }},
        {".sc_results", "the scan results",
         [](const run_t& r) {
             const bool no = false;
             pel::pel_scanner->scan({r.home.scanned_threat()}, no, {}, no, 0, 0);
             ASSERT_TRUE(journaled(pel::notify::scanning_finished, "Scanner", "Scanning finished"));
         },
         [](const run_t& r) { EXPECT_EQ("", action_of(list_rows("Scanner Panel"), r.home.scanned_threat())); }},
        {".results_stats", "the statistics", [](const run_t&) {},
         [](const run_t& r) {
             const std::string numbers = panel_numbers();
             EXPECT_EQ(read_file(r.numbers_file).substr(0, read_file(r.numbers_file).find("scan ")),
                       numbers.substr(0, numbers.find("scan ")));
         }},
        {".sc_results_stats", "the statistics", [](const run_t&) {},
         [](const run_t& r) {
             const std::string numbers = panel_numbers();
             EXPECT_EQ(read_file(r.numbers_file).substr(read_file(r.numbers_file).find("scan ")),
                       numbers.substr(numbers.find("scan ")));
         }},
        {".journal", "the journal",
         [](const run_t&) {
             pel::journal()->mess(pel::notify::info, "Pelmora", "Told while the journal could not be saved");
         },
         [](const run_t&) {
             EXPECT_TRUE(journaled(pel::notify::info, "Pelmora", "Told while the journal could not be saved"));
         }},
        {".mode_chooser", "the scan modes",
         [](const run_t&) {
             pel::pel_main()->switch_component("Scanner Panel");
             dialog_answer_t name([](GtkDialog* d) {
                 std::vector<GtkWidget*> entries;
                 find_widgets(
                     GTK_WIDGET(d), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }, entries);
                 ASSERT_EQ(1u, entries.size());
                 gtk_entry_set_text(GTK_ENTRY(entries[0]), new_mode);
                 gtk_dialog_response(d, GTK_RESPONSE_OK);
             });
             gtk_button_clicked(GTK_BUTTON(scanner_page("mode_add_button")));
             ASSERT_TRUE(name.answered());
         },
         [](const run_t&) {
             const std::vector<std::string> names = mode_names(GTK_TREE_VIEW(scanner_page("modes_treeview")));
             EXPECT_EQ(1, std::count(names.begin(), names.end(), new_mode));
         }},
        {".multi_tree", "the added scan targets",
         [](const run_t& r) {
             pel::pel_main()->switch_component("Scanner Panel");
             const std::string folder = r.home.added_target();
             chooser_user_t user;
             user.prepare = [folder](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, folder.c_str()); };
             user.ready = [folder](GtkFileChooser* c) { return filename_is(c, folder); };
             user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
             user.expect_dialog();
             gtk_button_clicked(GTK_BUTTON(scanner_page("plus_button")));
         },
         [](const run_t& r) {
             const std::vector<std::string> tops =
                 kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(scanner_page("multi_treeview"))), 2);
             EXPECT_EQ(1, std::count(tops.begin(), tops.end(), r.home.added_target()));
         }},
        {".condition", nullptr,
         [](const run_t&) {
             pel::conditions()->data()["ConfirmQuit"] = "0";
             pel::conditions()->store();
         },
         [](const run_t&) { EXPECT_EQ("0", pel::conditions()->data()["ConfirmQuit"]); }},
    };
    return files;
}

std::string file_path(const kept_file_t& f) { return pel::values::kavex_dir() + "/" + f.file; }

// What the person is told, in the journal and its pop-up.
std::string failed_text(const kept_file_t& f, const std::string& reason) {
    const std::string path = file_path(f);
    return (f.what ? "Cannot save " + std::string(f.what) + " to " + path : "Cannot save " + path) + " - " + reason +
           "\nThe program keeps trying.";
}

std::string saved_again_text(const kept_file_t& f) {
    const std::string path = file_path(f);
    if (!f.what)
        return path + " is saved again";
    const std::string what = f.what;
    // "the scan results" -> "The scan results are ..."; "the journal is".
    const bool many = what.back() == 's';
    return "T" + what.substr(1) + (many ? " are" : " is") + " saved to " + path + " again";
}

int journal_count(const std::string& text) {
    int n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.text == text;
    return n;
}

// Failed writes of the file the log tells of.
int failed_tries(const kavex_test::log_capture& log, const std::string& path) {
    int n = 0;
    for (const auto& line : log.lines())
        n += line.second.rfind("cannot store " + path + " - ", 0) == 0;
    return n;
}

// The texts the journal's pop-up shows, paged through from its last record
// to its first with its buttons, as a person does.
std::set<std::string> popup_texts() {
    std::set<std::string> texts;
    GtkWidget* next = journal_widget("notify_button_next");
    GtkWidget* prev = journal_widget("notify_button_prev");
    const auto shown = [] {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(journal_widget("notify_view")));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        const std::string out = text;
        g_free(text);
        return out;
    };
    // A record of a kind that does not pop up leaves the pop-up, its
    // buttons too, as it was: no more presses than records.
    const std::size_t records = pel::journal()->get_messages().size();
    for (std::size_t i = 0; i < records && gtk_widget_get_sensitive(next); ++i)
        gtk_button_clicked(GTK_BUTTON(next));
    texts.insert(shown());
    for (std::size_t i = 0; i < records && gtk_widget_get_sensitive(prev); ++i) {
        gtk_button_clicked(GTK_BUTTON(prev));
        texts.insert(shown());
    }
    return texts;
}

// What keeps the files from being written, put in their way once the
// program runs and taken away again.
struct cause_t {
    const char* name;
    // Readies the home before the program starts; returns the system's words
    // for the cause, "" when it cannot be had here.
    std::function<std::string(const kept_home_t&)> prepare;
    std::function<void()> put, remove;
};

void PrintTo(const cause_t& c, std::ostream* os) { *os << c.name; }

// ~/.kavex on a small file system of its own, in a mount namespace this test
// program alone lives in (so that no mount outlives it, whatever happens):
// filled up, every write there fails; emptied, they succeed again.
const char* const filler = "/filler";

// In a user namespace of its own, this test program may write any of its
// own folders, whatever their mode.
bool in_user_namespace = false;

// The home's ~/.kavex moved onto a small file system; false when none can be
// mounted.
bool on_small_file_system(const std::string& dir) {
    if (!private_mounts(in_user_namespace))
        return false;
    const std::string before = dir + ".before";
    if (::rename(dir.c_str(), before.c_str()) != 0 || ::mkdir(dir.c_str(), 0700) != 0)
        return false;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") != 0) {
        ::rmdir(dir.c_str());
        ::rename(before.c_str(), dir.c_str());
        return false;
    }
    std::filesystem::copy(before, dir, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(before);
    return true;
}

void fill_up(const std::string& dir) {
    const int fd = ::open((dir + filler).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_LE(0, fd) << std::strerror(errno);
    const std::string block(1 << 16, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0)
            break;
    }
    const int err = errno;
    ::close(fd);
    ASSERT_EQ(ENOSPC, err);
}

// Where the test mounted the file system, "" when it has none.
std::string mounted;

// Takes the file system away at the test's end, before the home goes.
struct unmount_t {
    unmount_t() = default;
    unmount_t(const unmount_t&) = delete;
    unmount_t& operator=(const unmount_t&) = delete;
    ~unmount_t() {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        mounted.clear();
    }
};

std::vector<cause_t> causes() {
    std::vector<cause_t> out;
    out.push_back(cause_t{"AFolderInPlaceOfEachFile", [](const kept_home_t&) { return std::string("Is a directory"); },
                          [] {
                              for (const kept_file_t& f : kept_files()) {
                                  ::unlink(file_path(f).c_str());
                                  ASSERT_EQ(0, ::mkdir(file_path(f).c_str(), 0700)) << f.file;
                              }
                          },
                          [] {
                              for (const kept_file_t& f : kept_files())
                                  ASSERT_EQ(0, ::rmdir(file_path(f).c_str())) << f.file;
                          }});
    out.push_back(cause_t{"AFullFileSystem",
                          [](const kept_home_t& home) {
                              if (on_small_file_system(home.kavex_dir())) {
                                  mounted = home.kavex_dir();
                                  return std::string("No space left on device");
                              }
                              // No file system of its own: a folder that
                              // cannot be written fails every write as well,
                              // but not for root, nor in a user namespace of
                              // its own.
                              const bool may_write_all = ::geteuid() == 0 || in_user_namespace;
                              return std::string(may_write_all ? "" : "Permission denied");
                          },
                          [] {
                              if (!mounted.empty())
                                  fill_up(mounted);
                              else
                                  ASSERT_EQ(0, ::chmod(pel::values::kavex_dir().c_str(), 0500));
                          },
                          [] {
                              if (!mounted.empty())
                                  ASSERT_EQ(0, ::unlink((mounted + filler).c_str()));
                              else
                                  ASSERT_EQ(0, ::chmod(pel::values::kavex_dir().c_str(), 0700));
                          }});
    return out;
}

class StoreFailures : public ::testing::TestWithParam<cause_t> {};

} // namespace

TEST_P(StoreFailures, WhatCouldNotBeSavedIsSavedOnceItCanBeAndOutlivesAKillAndThePersonIsToldOnce) {
    const cause_t& cause = GetParam();
    kept_home_t home;
    const unmount_t unmount;
    const std::string reason = cause.prepare(home);
    if (reason.empty())
        GTEST_SKIP() << "no file system can be mounted here, and this test program may write any folder";
    run_t r{home, home.path + "/numbers-before"};

    const int status = run_app(
        home.path, {"--tray"},
        [&] {
            kavex_test::log_capture log(LOG_WARNING);
            // The daemon is up, with its files in ~/.kavex, and whatever
            // start-up wrote is in its files: from here on only what the
            // test does changes them.
            ASSERT_TRUE(scanner_ready()) << "the daemon never came up";
            ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
            cause.put();
            if (::testing::Test::HasFatalFailure())
                return;
            for (const kept_file_t& f : kept_files()) {
                SCOPED_TRACE(f.file);
                f.change(r);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
            // Each file was tried more than once, and the person told once.
            const bool told = run_until([&] {
                for (const kept_file_t& f : kept_files())
                    if (failed_tries(log, file_path(f)) < 2 || journal_count(failed_text(f, reason)) < 1)
                        return false;
                return true;
            });
            EXPECT_TRUE(told);
            const std::set<std::string> popped_up = popup_texts();
            for (const kept_file_t& f : kept_files()) {
                SCOPED_TRACE(f.file);
                EXPECT_EQ(1, journal_count(failed_text(f, reason)));
                EXPECT_TRUE(popped_up.count(failed_text(f, reason)));
            }

            cause.remove();
            // Saved with no change to ask for it, and said so (what was not
            // told to fail is not awaited: the next run shows what is lost).
            EXPECT_TRUE(run_until([&] {
                for (const kept_file_t& f : kept_files())
                    if (told && journal_count(saved_again_text(f)) < 1)
                        return false;
                return pel::store_soon_t::all_stored();
            }));
            std::ofstream(r.numbers_file) << panel_numbers();
            std::fflush(nullptr);
            ::kill(::getpid(), SIGKILL);
            run_until([] { return false; });
        },
        fresh_bases);
    ASSERT_EQ(-1000 - SIGKILL, pel_test::exit_code(status)) << "the first run did not get as far as its kill";

    EXPECT_TRUE(app_passes(
        home.path, {"--tray"},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const kept_file_t& f : kept_files()) {
                SCOPED_TRACE(f.file);
                f.shown(r);
                EXPECT_EQ(1, journal_count(failed_text(f, reason)));
                EXPECT_EQ(1, journal_count(saved_again_text(f)));
            }
        },
        fresh_bases));
}

INSTANTIATE_TEST_SUITE_P(Causes, StoreFailures, ::testing::ValuesIn(causes()),
                         [](const ::testing::TestParamInfo<cause_t>& info) { return info.param.name; });
