// Some dialogs still run a nested main loop inside a job of the queue (a
// question a person's own click opened): the job queue waits for them.
// SIGTERM must not: the program ends with its journal stored while the
// dialog is still on the screen, with the records whose jobs the dialog held
// back. (The root prompt holds no loop: see test_actions_on_rows.cpp.)
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "app_child.h"
#include "app_homes.h"
#include "base/dialog_answer.h"
#include "base/dialogs.h"
#include "base/pel_io.h"
#include "journal/journal.h"
#include "pel_program.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

const char marker[] = "written before the dialog opened";
// Its job waits behind the dialog's, which holds the queue.
const char held_marker[] = "written while the dialog was open";

struct nested_case_t {
    const char* name;
    // A job that waits in a dialog's nested loop.
    std::function<void()> job;
    // Whether its dialog is on the screen.
    std::function<bool()> shown;
};

const char question[] = "Go on?";

bool question_shown() {
    GtkWidget* d = shown_window(is_message_dialog);
    if (!d)
        return false;
    gchar* text = nullptr;
    g_object_get(d, "text", &text, nullptr);
    const bool ours = text && std::string(text) == question;
    g_free(text);
    return ours;
}

void PrintTo(const nested_case_t& c, std::ostream* os) { *os << c.name; }

class QuitUnderNestedLoop : public ::testing::TestWithParam<nested_case_t> {};

TEST_P(QuitUnderNestedLoop, SigtermEndsTheProgramWithTheJournalStored) {
    quiet_home_t home;
    // Written only when the quit waited for the dialog until the test closed
    // it.
    const std::string held = home.path + "/quit-held";
    const nested_case_t& c = GetParam();
    const int status = run_app(home.path, {"--tray"}, [&] {
        pel::journal()->mess(pel::notify::info, "Test", marker);
        pel::pel_io->post(c.job, 0);
        when(c.shown, [held] {
            pel::journal()->mess(pel::notify::info, "Test", held_marker);
            ::kill(::getpid(), SIGTERM);
            // Bounds a quit that waits: the dialog is closed, and the
            // test knows it had to be.
            static std::string path;
            path = held;
            g_timeout_add(
                20000,
                [](gpointer) -> gboolean {
                    std::ofstream(path) << "held\n";
                    GList* all = gtk_window_list_toplevels();
                    for (GList* w = all; w; w = w->next)
                        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
                    g_list_free(all);
                    return FALSE;
                },
                nullptr);
        });
        run_until([] { return false; });
        ADD_FAILURE() << "the program did not end";
    });
    EXPECT_EQ(SIGTERM, exit_code(status));
    EXPECT_FALSE(pel_test::exists(held)) << "the quit waited for the dialog to be closed";
    const std::string journal = pel_test::read_file(home.kavex_dir() + "/.journal");
    EXPECT_NE(std::string::npos, journal.find(marker));
    EXPECT_NE(std::string::npos, journal.find(held_marker));
}

INSTANTIATE_TEST_SUITE_P(Jobs, QuitUnderNestedLoop,
                         ::testing::Values(nested_case_t{
                             "ModalQuestion", [] { pel_utils::ask_dialog(question, false, nullptr); }, question_shown}),
                         [](const ::testing::TestParamInfo<nested_case_t>& info) { return info.param.name; });

} // namespace
