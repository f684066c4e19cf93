// Restore and Restore To of the Quarantine page in the running program as an
// ordinary user, the Quarantine on the home's file system or on another one:
// they act only on the entry the person chose, as its row showed it. Its
// stored file swapped for another entry's (of another place, or of the same
// place, name and size), removed, or its information rewritten in place to
// name another place, while the overwrite question is open or between the
// choice and the act: another file at its name stays in the Quarantine with
// its information, the person's file stays as it was, nothing goes to a
// place the person never saw, and the journal says why. An entry root took
// goes to root's question only as the file chosen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "app_child.h"
#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "base/folder_names.h"
#include "base/path_utils.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_file.h"
#include "result_lists.h"
#include "root_and_quarantine_rows.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

enum class act_t {
    restore,
    restore_to,
    // Restore of the person's own file root took from root's folder.
    restore_through_root,
};

enum class change_t {
    unchanged,
    // Another entry at its name, of another place with the same file name.
    swapped_for_another_entry,
    // Another entry at its name, of the same place, with as many bytes and
    // the same time of change.
    swapped_for_one_of_the_same_place_and_size,
    removed,
    // The information file written over in place, naming another place.
    information_rewritten,
};

enum class when_t {
    // While the question whether to overwrite the person's file is open.
    while_asked,
    // Between the choice of the row and the act; no question.
    before_the_act,
};

struct row_t {
    act_t act;
    bool across;
    change_t change;
    when_t when;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const char* const act_names[] = {"restore", "restore_to", "restore_through_root"};
const char* const change_names[] = {"unchanged", "swapped_for_another_entry",
                                    "swapped_for_one_of_the_same_place_and_size", "removed", "information_rewritten"};
const char* const when_names[] = {"while_asked", "before_the_act"};

row_t make_row(act_t act, bool across, change_t change, when_t when) {
    return {act, across, change, when,
            std::string(act_names[int(act)]) + (across ? "_across_file_systems_" : "_on_one_file_system_") +
                change_names[int(change)] + "_" + when_names[int(when)]};
}

std::vector<row_t> rows() {
    std::vector<row_t> all;
    for (act_t act : {act_t::restore, act_t::restore_to})
        for (bool across : {false, true})
            for (change_t change : {change_t::unchanged, change_t::swapped_for_another_entry,
                                    change_t::swapped_for_one_of_the_same_place_and_size, change_t::removed,
                                    change_t::information_rewritten})
                for (when_t when : {when_t::while_asked, when_t::before_the_act})
                    all.push_back(make_row(act, across, change, when));
    // Root is asked only where nothing is in the way: no overwrite question.
    for (change_t change :
         {change_t::unchanged, change_t::swapped_for_one_of_the_same_place_and_size, change_t::information_rewritten})
        all.push_back(make_row(act_t::restore_through_root, false, change, when_t::before_the_act));
    return all;
}

const std::string chosen_bytes = "the chosen entry's bytes\n";
const std::string persons_bytes = "the person's own file\n";
const std::string another_entrys_bytes = "another entry, from another place\n";
const std::string same_size_bytes = std::string(chosen_bytes.size() - 1, 'N') + "\n";
const int64_t day = 24 * 60 * 60;

// The person's home, with one entry in its Quarantine, x.bin, and the
// folders the rows restore into.
struct chosen_home_t : user_engine_home_t {
    explicit chosen_home_t(const row_t& row) : user_engine_home_t({}), row(row) {
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
        for (const std::string& folder : {place(), to(), elsewhere()})
            ::mkdir(folder.c_str(), 0755);
        if (row.across) {
            ::chmod(other_disk.path().c_str(), 0755);
            kavex_test::actions_fixture_t::make_dir(real_store(), other_uid, 0700);
            ::symlink(real_store().c_str(), store().c_str());
        } else {
            ::mkdir(store().c_str(), 0700);
        }
        if (row.act == act_t::restore_through_root)
            kavex_test::actions_fixture_t::make_dir(roots(), 0, 0755);
        put(chosen_bytes, original());
        if (row.when == when_t::while_asked)
            std::ofstream(target()) << persons_bytes;
        for (const std::string& name : names_in(real_store()))
            ::lchown((real_store() + "/" + name).c_str(), other_uid, other_uid);
    }

    std::string store() const { return kavex_dir() + "/quarantine"; }
    std::string real_store() const { return row.across ? other_disk.path() + "/quarantine" : store(); }
    std::string stored() const { return store() + "/x.bin"; }
    std::string place() const { return path + "/t"; }
    std::string to() const { return path + "/to"; }
    // Where another entry of the same file name came from, and the place
    // the rewritten information names.
    std::string elsewhere() const { return path + "/u"; }
    std::string roots() const { return top.path() + "/roots"; }
    std::string original() const { return (row.act == act_t::restore_through_root ? roots() : place()) + "/x.bin"; }
    std::string target() const { return row.act == act_t::restore_to ? to() + "/x.bin" : original(); }

    // An entry at x.bin, as this program writes one.
    void put(const std::string& bytes, const std::string& from) const {
        pel::qu_file_t::qu_file_status_t status;
        status.time = std::time(nullptr) - day;
        status.arrival = status.time;
        status.quarantine_name = stored();
        status.original_name = from;
        status.mode = 0100644;
        status.uid = status.gid = other_uid;
        status.report = from + " infected with EICAR\n";
        status.taken_by_root = row.act == act_t::restore_through_root;
        std::ofstream(stored()) << bytes;
        // In place, as a program that rewrites it there does.
        std::ofstream(stored() + "__file_info", std::ios::trunc) << pel::make_info_file_text(status);
    }

    // What the row does to the entry, as the person's side (the program's
    // process) does it.
    void change() const {
        switch (row.change) {
        case change_t::unchanged:
            return;
        case change_t::swapped_for_another_entry:
            remove_entry();
            put(another_entrys_bytes, elsewhere() + "/x.bin");
            return;
        case change_t::swapped_for_one_of_the_same_place_and_size: {
            struct stat was {};
            ASSERT_EQ(0, ::lstat(stored().c_str(), &was));
            remove_entry();
            put(same_size_bytes, original());
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, stored().c_str(), times, AT_SYMLINK_NOFOLLOW));
            return;
        }
        case change_t::removed:
            remove_entry();
            return;
        case change_t::information_rewritten: {
            struct stat was {};
            ASSERT_EQ(0, ::lstat((stored() + "__file_info").c_str(), &was));
            // The entry's own bytes stay; only its information changes.
            pel::qu_file_t::qu_file_status_t status = pel::qu_file_t(stored(), true).status;
            status.original_name = elsewhere() + "/elsewhere.bin";
            std::ofstream(stored() + "__file_info", std::ios::trunc) << pel::make_info_file_text(status);
            struct stat now {};
            ASSERT_EQ(0, ::lstat((stored() + "__file_info").c_str(), &now));
            ASSERT_EQ(was.st_ino, now.st_ino) << "not rewritten in place";
            return;
        }
        }
    }
    void remove_entry() const {
        ::unlink((stored() + "__file_info").c_str());
        ::unlink(stored().c_str());
    }

    const row_t row;
    temp_dir_t other_disk{"/dev/shm"};
};

// Whether the row's restore is done: the entry unchanged, or only its
// information rewritten while the question was open (the file goes where
// the row showed) or for a Restore To (it goes into the folder chosen).
bool restored(const row_t& row) {
    if (row.act == act_t::restore_through_root)
        return false;
    return row.change == change_t::unchanged || (row.change == change_t::information_rewritten &&
                                                 (row.act == act_t::restore_to || row.when == when_t::while_asked));
}

// The journal's lines naming x.bin from the act on; none where root is
// asked, whose question the rows decline.
boost::optional<std::vector<std::string>> said(const row_t& row, const chosen_home_t& home) {
    if (row.act == act_t::restore_through_root && row.change == change_t::unchanged)
        return boost::none;
    if (restored(row))
        return std::vector<std::string>{"x.bin restored to " + home.target() +
                                        (row.act == act_t::restore_to ? "." : "") +
                                        (row.when == when_t::while_asked ? "The existing file is overwritten." : "")};
    switch (row.change) {
    case change_t::removed:
        return std::vector<std::string>{"cannot restore x.bin - is no longer in the Quarantine"};
    case change_t::information_rewritten:
        return std::vector<std::string>{
            "cannot restore x.bin - its information was changed meanwhile, and names another original path than "
            "the one shown: look at it again before you restore it"};
    default:
        return std::vector<std::string>{"cannot restore x.bin - another file was put in its place meanwhile"};
    }
}

// Answers the overwrite question Yes, after `while_open`, and counts it.
class overwrite_answer_t {
public:
    explicit overwrite_answer_t(std::function<void()> while_open) : while_open_(std::move(while_open)) {
        source_ = g_timeout_add(20, &overwrite_answer_t::tick, this);
    }
    ~overwrite_answer_t() { g_source_remove(source_); }
    overwrite_answer_t(const overwrite_answer_t&) = delete;
    overwrite_answer_t& operator=(const overwrite_answer_t&) = delete;

    std::vector<std::string> texts;

private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<overwrite_answer_t*>(data);
        GtkWidget* box = shown_window(is_message_dialog);
        if (!box || g_object_get_data(G_OBJECT(box), "overwrite-answered"))
            return TRUE;
        g_object_set_data(G_OBJECT(box), "overwrite-answered", GINT_TO_POINTER(1));
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        self->texts.push_back(text ? text : "");
        g_free(text);
        if (self->while_open_)
            self->while_open_();
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
        return TRUE;
    }

    std::function<void()> while_open_;
    guint source_ = 0;
};

class ChosenEntryRestore : public ::testing::TestWithParam<row_t> {};

TEST_P(ChosenEntryRestore, ActsOnlyOnTheEntryAsItsRowShowedIt) {
    const row_t& row = GetParam();
    const chosen_home_t home(row);
    if (row.across) {
        struct stat store {
        }, here{};
        ASSERT_EQ(0, ::stat(home.real_store().c_str(), &store));
        ASSERT_EQ(0, ::stat(home.path.c_str(), &here));
        ASSERT_NE(store.st_dev, here.st_dev) << "the Quarantine is on the home's file system";
    }
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    const bool asks = row.when == when_t::while_asked;

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            set_qu_free_space(1 << 30, 1 << 30);
            pel::pel_main()->show();
            pel::pel_main()->switch_component("Quarantine");
            ASSERT_TRUE(run_until([] {
                return gtk_widget_get_mapped(quarantine_page("quarantine_treeview")) && select_stored("x.bin");
            }));
            const std::size_t before = journal_lines_naming("x.bin").size();
            if (!asks)
                home.change();
            overwrite_answer_t question(asks ? [&home] { home.change(); } : std::function<void()>());
            chooser_user_t chooser;
            if (row.act == act_t::restore_to) {
                const std::string folder = home.to();
                chooser.prepare = [folder](GtkFileChooser* c) {
                    shown_folder(c);
                    gtk_file_chooser_set_current_folder(c, folder.c_str());
                };
                chooser.ready = [folder](GtkFileChooser* c) { return filename_is(c, folder); };
                chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
                chooser.expect_dialog();
            }
            gtk_menu_item_activate(GTK_MENU_ITEM(
                quarantine_page(row.act == act_t::restore_to ? "restore_to_menuitem" : "restore_menuitem")));
            ASSERT_TRUE(due_jobs_drained());
            const bool roots_asked = visible(widget("su_dialog"));
            if (roots_asked) {
                ASSERT_TRUE(answer_root(false));
                ASSERT_TRUE(due_jobs_drained());
            }
            EXPECT_EQ(row.act == act_t::restore_through_root && row.change == change_t::unchanged, roots_asked);
            EXPECT_EQ(asks ? std::vector<std::string>{home.target() + " already exists. Do you want to overwrite it?"}
                           : std::vector<std::string>{},
                      question.texts);
            const std::vector<std::string> lines = journal_lines_naming("x.bin");
            if (const auto expected = said(row, home)) {
                EXPECT_EQ(*expected, std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()));
            }
        },
        as_user_from_the_start(home)));

    // The target: the chosen bytes where restored, else the person's file as
    // it was, or nothing; and none of the restore's own files beside it.
    const bool done = restored(row);
    EXPECT_EQ(done ? chosen_bytes : asks ? persons_bytes : "", read_file(home.target()));
    const std::string target_folder = pel_utils::dir_name(home.target());
    EXPECT_EQ(done || asks ? std::vector<std::string>{"x.bin"} : std::vector<std::string>{}, names_in(target_folder));
    // Nothing went anywhere else, to a place the person never saw least of
    // all.
    for (const std::string& folder : {home.place(), home.to(), home.elsewhere()})
        if (folder != target_folder) {
            EXPECT_EQ(std::vector<std::string>{}, names_in(folder)) << folder;
        }

    // The Quarantine: the entry gone where restored; else whatever is at its
    // name, with its own information.
    std::vector<std::string> left = {"x.bin", "x.bin__file_info"};
    std::string bytes = chosen_bytes;
    std::string from =
        row.change == change_t::information_rewritten ? home.elsewhere() + "/elsewhere.bin" : home.original();
    switch (row.change) {
    case change_t::swapped_for_another_entry:
        bytes = another_entrys_bytes;
        from = home.elsewhere() + "/x.bin";
        break;
    case change_t::swapped_for_one_of_the_same_place_and_size:
        bytes = same_size_bytes;
        break;
    case change_t::removed:
        left.clear();
        break;
    default:
        break;
    }
    if (done)
        left.clear();
    EXPECT_EQ(left, names_in(home.real_store()));
    if (!left.empty()) {
        EXPECT_EQ(bytes, read_file(home.stored()));
        EXPECT_EQ(from, pel::qu_file_t(home.stored(), true).status.original_name);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ChosenEntryRestore, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<row_t>& info) { return info.param.name; });

} // namespace
