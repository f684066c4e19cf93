// The journal window on its packaged form: replay, new records after their
// pop-up and sound, Clear, Export and its failures; and the pop-up notifier
// on the same form with a bound test sounds page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/chooser_user.h"
#include "base/text_utils.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "base/xml_form.h"
#include "base/pel_io.h"
#include "kavex_test_paths.h"
#include "log/logger.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "sounds_page.h"
#include "journal/journal.h"
#include "windows/journal_notify.h"
#include "windows/journal_window.h"
#include "tree_rows.h"

using kavex_test::log_capture;
using kavex_test::run_pending;
using kavex_test::run_until;
using kavex_test::sound_env_t;
using kavex_test::sounds_page_t;

namespace {

const char* const no_library = "libkavex-no-gstreamer.so.0";
const std::string sound_tried = std::string(no_library) + " is not found";

std::string form_path() { return std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/doc/kavex-pel/journal_window.glade"; }

// The program's journal lives in a home of this test program's own, made
// before the journal is first used.
const std::string& private_home() {
    static temp_dir_t home;
    static const bool set = [] {
        setenv("HOME", home.path().c_str(), 1);
        mkdir((home / ".kavex").c_str(), 0700);
        return true;
    }();
    (void)set;
    return home.path();
}

// Every kind pops up and sounds, through a library that is never there: each
// try to play is one log line.
const std::vector<std::string> all_kinds_on = {"1:1:0:/s.oga", "1:1:1:/s.oga", "1:1:2:/s.oga",
                                               "1:1:3:/s.oga", "1:1:4:/s.oga", "1:1:5:/s.oga",
                                               "1:1:6:/s.oga", "1:1:7:/s.oga", "1:1:8:/s.oga"};

class JournalForm : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        private_home();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        form.reset(new pel::xml_form_t(form_path()));
        form->init_form();
        page.reset(new sounds_page_t);
        page->view.set(all_kinds_on);
        env.now = sound_env_t::local_time(10, 11, 12);
        page->bind_player(env, no_library);
    }
    void TearDown() override {
        run_pending();
        pel::pel_io = nullptr;
    }

    GtkWidget* w(const char* name) const { return form->xml()->get_widget(name); }
    bool visible(const char* name) const { return gtk_widget_get_visible(w(name)); }
    bool sensitive(const char* name) const { return gtk_widget_get_sensitive(w(name)); }
    std::string pop_up_title() const { return gtk_label_get_text(GTK_LABEL(w("notify_type_label"))); }
    std::string pop_up_text() const {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w("notify_view")));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        std::string out = t;
        g_free(t);
        return out;
    }
    int rows() const {
        return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(w("common_log"))), nullptr);
    }
    std::string cell(int row, int column) const {
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(w("common_log")));
        GtkTreeIter it;
        if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, row))
            return "(no row)";
        return kavex_test::cell_text(m, &it, column);
    }
    // The time of the journal's record `i` as the table shows it.
    static std::string stamp(size_t i) {
        const std::vector<pel::message_t> records = pel::journal()->get_messages();
        if (i >= records.size() || records[i].time <= 0)
            return "(no time)";
        return pel_utils::get_format_local_time("%F %X", records[i].time);
    }
    // Appends records through the journal and waits until they are in.
    void mess(pel::notify::notify_type type, const std::string& component, const std::string& text) {
        const size_t before = pel::journal()->get_messages().size();
        pel::journal()->mess(type, component, text);
        ASSERT_TRUE(run_until([&] { return pel::journal()->get_messages().size() > before; }));
    }

    std::unique_ptr<pel::pel_io_t> queue;
    std::unique_ptr<pel::xml_form_t> form;
    std::unique_ptr<sounds_page_t> page;
    sound_env_t env;
};

class JournalWindow : public JournalForm {
protected:
    void SetUp() override {
        JournalForm::SetUp();
        pel::journal()->clear();
    }
    void open_window() { window.reset(new pel::journal_window_t(form->xml(), env.env())); }

    // Export to `target` through the chooser; `question` answers the replace
    // question when one comes. With `file_size_limit`, files written between
    // the choice and the end of the export may grow to that many bytes only.
    void export_to(const std::string& target, std::function<void(GtkDialog*)> question = nullptr,
                   rlim_t file_size_limit = 0) {
        std::unique_ptr<dialog_answer_t> answer;
        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        chooser_user_t user;
        // A name to save under is typed, not selected: it need not exist.
        user.prepare = [&](GtkFileChooser* c) {
            const std::string::size_type slash = target.rfind('/');
            gtk_file_chooser_set_current_folder(c, target.substr(0, slash).c_str());
            gtk_file_chooser_set_current_name(c, target.substr(slash + 1).c_str());
        };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, target); };
        user.answer = [&](GtkDialog* d) {
            if (question)
                answer.reset(new dialog_answer_t(question, is_message_dialog));
            gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
            if (file_size_limit) {
                struct rlimit tiny = saved;
                tiny.rlim_cur = file_size_limit;
                setrlimit(RLIMIT_FSIZE, &tiny);
            }
        };
        user.expect_dialog();
        gtk_button_clicked(GTK_BUTTON(w("export_button")));
        setrlimit(RLIMIT_FSIZE, &saved);
        if (question) {
            EXPECT_TRUE(answer && answer->answered());
        }
        run_pending();
    }
    // The journal's failure records of the export, as texts.
    std::vector<std::string> export_errors() const {
        std::vector<std::string> out;
        for (const pel::message_t& m : pel::journal()->get_messages())
            if (m.type == pel::notify::errors && m.component == "Pelmora")
                out.push_back(m.text);
        return out;
    }

    std::unique_ptr<pel::journal_window_t> window;
    temp_dir_t dir;
};

} // namespace

TEST_F(JournalWindow, RecordsOfTheStartAreReplayedAndNewOnesPopUpBeforeTheirRow) {
    setlocale(LC_TIME, "C");
    mess(pel::notify::info, "Pelmora", "started early");
    mess(pel::notify::errors, "Warlin Guard", "monitor down");
    log_capture log;
    open_window();
    ASSERT_EQ(2, rows());
    // The time the record was made, not the time of the replay.
    EXPECT_EQ(stamp(1), cell(1, 0));
    EXPECT_EQ("Warlin Guard", cell(1, 1));
    EXPECT_EQ("monitor down", cell(1, 2));
    // Both were new in this run: both sounded, the latest is on screen.
    EXPECT_TRUE(visible("notify_window"));
    EXPECT_EQ("monitor down", pop_up_text());
    EXPECT_EQ("Warning", pop_up_title());

    // A new record sounds and pops up before its row is added.
    std::vector<int> rows_at_sound;
    boost::signals2::scoped_connection sounds =
        pel::logger.signal.connect([&](const unsigned long&, const std::string& text) {
            if (text == sound_tried)
                rows_at_sound.push_back(rows());
        });
    env.now += 1;
    mess(pel::notify::file_neutralized, "Scanner", "/srv/t/a - removed");
    EXPECT_EQ(std::vector<int>{2}, rows_at_sound);
    EXPECT_EQ(3, rows());
    EXPECT_EQ("/srv/t/a - removed", pop_up_text());
    EXPECT_EQ("Neutralized", pop_up_title());
}

TEST_F(JournalWindow, ClearEmptiesTheTableAndTheFileWithoutAQuestion) {
    open_window();
    mess(pel::notify::info, "Scanner", "one");
    mess(pel::notify::info, "Scanner", "two");
    pel::journal()->store();
    ASSERT_EQ(2, rows());
    gtk_button_clicked(GTK_BUTTON(w("clear_button")));
    EXPECT_EQ(0, rows());
    EXPECT_TRUE(pel::journal()->get_messages().empty());
    EXPECT_TRUE(pel::journal_t(private_home() + "/.kavex/.journal").get_messages().empty());
    // The pop-up still pages through what it was given.
    gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
    EXPECT_EQ("one", pop_up_text());
    mess(pel::notify::info, "Scanner", "three");
    EXPECT_EQ(1, rows());
}

TEST_F(JournalWindow, ExportWritesTheRowsAsShown) {
    setlocale(LC_TIME, "C");
    open_window();
    const std::string target = dir / "journal.txt";
    // An empty table gives an empty file.
    export_to(target);
    EXPECT_EQ("", read_text(target));
    unlink(target.c_str());

    mess(pel::notify::info, "Scanner", "/srv/t/a - removed");
    mess(pel::notify::info, "A component longer than twenty", "a message: with\ttabs");
    // A line break is written as a code: the record stays one line.
    mess(pel::notify::info, "Scanner", "/srv/t/b\n" + stamp(0) + "  Scanner             : /srv/t/c - removed");
    export_to(target);
    EXPECT_EQ(stamp(0) + "  Scanner             : /srv/t/a - removed\n" + stamp(1) +
                  "  A component longer than twenty: a message: with\ttabs\n" + stamp(2) +
                  "  Scanner             : /srv/t/b\\n" + stamp(0) + "  Scanner             : /srv/t/c - removed\n",
              read_text(target));

    // Sorting by a column header changes the order written.
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(gtk_tree_view_get_model(GTK_TREE_VIEW(w("common_log")))), 1,
                                         GTK_SORT_ASCENDING);
    const std::string sorted = dir / "sorted.txt";
    export_to(sorted);
    EXPECT_EQ(0u, read_text(sorted).find(stamp(1) + "  A component"));
    EXPECT_TRUE(export_errors().empty());
}

// The question names the file; only OK replaces it: Cancel, Escape and the
// window's close keep it.
TEST_F(JournalWindow, ANonEmptyTargetIsReplacedOnlyAfterTheQuestion) {
    open_window();
    mess(pel::notify::info, "Scanner", "fresh");
    const std::string target = dir / "old.txt";
    const struct {
        const char* what;
        void (*answer)(GtkDialog*);
        bool replaced;
    } answers[] = {
        {"Cancel", [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-cancel")); }, false},
        {"Escape", press_escape, false},
        {"window closed", close_window, false},
        {"OK", [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-ok")); }, true},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.what);
        write_text(target, "old journal\n");
        std::string question;
        export_to(target, [&](GtkDialog* d) {
            question = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(d)->label));
            a.answer(d);
        });
        EXPECT_EQ("Replace old journal file?\n" + target, question);
        if (a.replaced) {
            EXPECT_NE(std::string::npos, read_text(target).find(": fresh\n"));
        } else {
            EXPECT_EQ("old journal\n", read_text(target));
        }
    }

    // An empty file is written without asking.
    const std::string empty = dir / "empty.txt";
    write_text(empty, "");
    export_to(empty);
    EXPECT_NE(std::string::npos, read_text(empty).find(": fresh\n"));
}

TEST_F(JournalWindow, FailedExportsAreJournaledAndNothingGoesThroughALink) {
    open_window();
    mess(pel::notify::info, "Scanner", "a record");

    // A folder where nobody may create files, even root.
    const std::string locked = "/sys/kavex-journal.txt";
    const int fd = open(locked.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
    ASSERT_LT(fd, 0) << "a file could be made in /sys";
    const int locked_error = errno;
    export_to(locked);
    // A link planted at the name: the file it points to stays as it was.
    const std::string victim = dir / "victim.txt";
    write_text(victim, "");
    const std::string link = dir / "link.txt";
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
    export_to(link);
    EXPECT_EQ("", read_text(victim));
    // A full file system: the write fails part way. The limit leaves room
    // for the chooser's small list of recent files, not for the report.
    mess(pel::notify::info, "Scanner", std::string(256 * 1024, 'x'));
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    export_to(dir / "full.txt", nullptr, 64 * 1024);
    signal(SIGXFSZ, old_handler);
    // A fifo without a reader fails at once instead of blocking the window.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    export_to(fifo);

    run_until([&] { return export_errors().size() >= 4; });
    const std::string head = "cannot export Journal to file - ";
    EXPECT_EQ((std::vector<std::string>{head + strerror(locked_error), head + strerror(ELOOP), head + strerror(EFBIG),
                                        head + strerror(ENXIO)}),
              export_errors());
    // The records reach the table like any other.
    EXPECT_EQ(head + strerror(ENXIO), cell(rows() - 1, 2));
}

namespace {

// The pop-up alone on the form, with the settings and a clock whose reads
// the test counts: every firing of the hide time-out reads the clock.
class JournalPopUp : public JournalForm {
protected:
    void SetUp() override {
        JournalForm::SetUp();
        pel::conf_clock_t counting = env.env();
        counting.now = [this] {
            ++clock_reads;
            return env.now;
        };
        counting.conf = [this]() -> const pel::pel_conf_t& {
            ++conf_reads;
            return env.conf;
        };
        notifier.reset(new pel::journal_notify_t(*form->xml(), counting));
    }
    void TearDown() override {
        notifier.reset();
        JournalForm::TearDown();
    }

    pel::message_t record(pel::notify::notify_type type, const std::string& text) {
        return pel::message_t(type, "Scanner", text);
    }
    // Waits for the hide time-out to fire once more.
    void next_firing() {
        const int before = clock_reads;
        ASSERT_TRUE(run_until([&] { return clock_reads > before; }));
    }
    void send_button(const char* widget, GdkEventType type, double x, double y) {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w(widget))));
        e->button.button = 1;
        e->button.x = x;
        e->button.y = y;
        gboolean handled = FALSE;
        g_signal_emit_by_name(w(widget), type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event", e,
                              &handled);
        gdk_event_free(e);
    }
    void send_scroll(GdkScrollDirection direction) {
        GdkEvent* e = gdk_event_new(GDK_SCROLL);
        e->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w("notify_window"))));
        e->scroll.direction = direction;
        gboolean handled = FALSE;
        g_signal_emit_by_name(w("notify_window"), "scroll-event", e, &handled);
        gdk_event_free(e);
    }
    void send_motion() {
        GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
        e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w("notify_window"))));
        gboolean handled = FALSE;
        g_signal_emit_by_name(w("notify_window"), "motion-notify-event", e, &handled);
        gdk_event_free(e);
    }
    int sounds(const log_capture& log) const {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.second == sound_tried;
        return n;
    }

    int clock_reads = 0;
    int conf_reads = 0;
    std::unique_ptr<pel::journal_notify_t> notifier;
};

} // namespace

TEST_F(JournalPopUp, ShowsAtTheBottomRightWithTheTitleOfItsKind) {
    struct case_t {
        int type;
        const char* title;
    };
    const case_t cases[] = {{0, "Warning"},     {1, "Information"}, {2, "Warning"},     {3, "Information"},
                            {4, "Warning"},     {5, "Information"}, {6, "Warning"},     {7, "Information"},
                            {8, "Neutralized"}, {9, "Information"}, {12, "Information"}};
    page->view.set(all_kinds_on);
    // Kinds beyond the page's nine pop up when the map says so.
    std::vector<std::string> items = all_kinds_on;
    items.push_back("1:1:9:/s.oga");
    items.push_back("1:1:12:/s.oga");
    page->view.set(items);
    EXPECT_FALSE(visible("notify_window"));
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.type);
        notifier->notify(record(pel::notify::notify_type(c.type), "text " + std::to_string(c.type)));
        EXPECT_EQ(c.title, pop_up_title());
        EXPECT_EQ("text " + std::to_string(c.type), pop_up_text());
    }
    ASSERT_TRUE(visible("notify_window"));
    kavex_test::run_pending();
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w("notify_window")), &width, &height);
    gtk_window_get_position(GTK_WINDOW(w("notify_window")), &x, &y);
    EXPECT_EQ(gdk_screen_width() - width, x);
    EXPECT_EQ(gdk_screen_height() - height - 50, y);
}

TEST_F(JournalPopUp, HidesAfterTheTimeSinceTheLastShowOrMotion) {
    env.conf.NotifyTimeout = 1;
    notifier->notify(record(pel::notify::errors, "first"));
    ASSERT_TRUE(visible("notify_window"));
    next_firing();
    EXPECT_TRUE(visible("notify_window"));
    // A motion a second later starts the period again.
    env.now += 1;
    send_motion();
    next_firing();
    EXPECT_TRUE(visible("notify_window"));
    env.now += 1;
    ASSERT_TRUE(run_until([&] { return !visible("notify_window"); }));

    // A new show re-arms as well.
    notifier->notify(record(pel::notify::errors, "second"));
    EXPECT_TRUE(visible("notify_window"));
    env.now += 5;
    ASSERT_TRUE(run_until([&] { return !visible("notify_window"); }));
}

TEST_F(JournalPopUp, NeverHidesByItselfWithATimeOfZero) {
    env.conf.NotifyTimeout = 0;
    notifier->notify(record(pel::notify::errors, "stays"));
    // The time-out reads the settings when it fires, and ends at once.
    const int before = conf_reads;
    ASSERT_TRUE(run_until([&] { return conf_reads > before; }));
    env.now += 3600;
    run_pending();
    EXPECT_TRUE(visible("notify_window"));
    gtk_button_clicked(GTK_BUTTON(w("close_button")));
    EXPECT_FALSE(visible("notify_window"));
}

TEST_F(JournalPopUp, PagesThroughTheQueueWithButtonsAndWheel) {
    env.conf.NotifyTimeout = 0;
    notifier->add(record(pel::notify::info, "a"));
    notifier->add(record(pel::notify::info, "b"));
    notifier->notify(record(pel::notify::info, "c"));
    EXPECT_EQ("c", pop_up_text());
    EXPECT_FALSE(sensitive("notify_button_next"));
    EXPECT_TRUE(sensitive("notify_button_prev"));
    gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
    EXPECT_EQ("b", pop_up_text());
    EXPECT_TRUE(sensitive("notify_button_next"));
    send_scroll(GDK_SCROLL_UP);
    EXPECT_EQ("a", pop_up_text());
    EXPECT_FALSE(sensitive("notify_button_prev"));
    EXPECT_TRUE(sensitive("notify_button_next"));
    // At the first record "previous" stays there.
    gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
    EXPECT_EQ("a", pop_up_text());
    send_scroll(GDK_SCROLL_DOWN);
    gtk_button_clicked(GTK_BUTTON(w("notify_button_next")));
    EXPECT_EQ("c", pop_up_text());
    // Past the last record "next" stays on it.
    send_scroll(GDK_SCROLL_DOWN);
    EXPECT_EQ("c", pop_up_text());
    send_scroll(GDK_SCROLL_LEFT);
    EXPECT_EQ("c", pop_up_text());
}

TEST_F(JournalPopUp, PagingOntoAKindWithoutPopUpsLeavesTheWindowAsItWas) {
    std::vector<std::string> items = all_kinds_on;
    items[1] = "1:0:1:/s.oga";
    page->view.set(items);
    notifier->add(record(pel::notify::errors, "shown"));
    notifier->add(record(pel::notify::scanning_finished, "quiet"));
    notifier->notify(record(pel::notify::errors, "latest"));
    gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
    EXPECT_EQ("latest", pop_up_text());
    EXPECT_FALSE(sensitive("notify_button_next"));
    // The position moved all the same.
    gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
    EXPECT_EQ("shown", pop_up_text());
}

TEST_F(JournalPopUp, TheSameTextIsQueuedOnceButSoundsTwice) {
    log_capture log;
    notifier->notify(record(pel::notify::errors, "same"));
    notifier->notify(record(pel::notify::info, "same"));
    EXPECT_EQ(2, sounds(log));
    EXPECT_FALSE(sensitive("notify_button_prev"));
    EXPECT_EQ("Warning", pop_up_title());
}

TEST_F(JournalPopUp, AClickHidesItADragDoesNot) {
    env.conf.NotifyTimeout = 0;
    for (const char* widget : {"notify_window", "notify_view"}) {
        SCOPED_TRACE(widget);
        notifier->notify(record(pel::notify::errors, std::string("drag ") + widget));
        send_button(widget, GDK_BUTTON_PRESS, 10, 10);
        send_button(widget, GDK_BUTTON_RELEASE, 30, 12);
        EXPECT_TRUE(visible("notify_window"));
        send_button(widget, GDK_BUTTON_PRESS, 10, 10);
        send_button(widget, GDK_BUTTON_RELEASE, 14, 6);
        EXPECT_FALSE(visible("notify_window"));
    }
}

TEST_F(JournalPopUp, WithNotifyOffNothingShowsButSoundsPlay) {
    env.conf.Notify = false;
    log_capture log;
    notifier->notify(record(pel::notify::errors, "silent pop-up"));
    EXPECT_FALSE(visible("notify_window"));
    EXPECT_EQ(1, sounds(log));
}

TEST_F(JournalPopUp, NoPopUpForAKindTheMapLacks) {
    page->view.set({});
    notifier->notify(record(pel::notify::errors, "unknown kind"));
    EXPECT_FALSE(visible("notify_window"));
}
