#include "threats/pel_notify.h"

#include <syslog.h>

#include <exception>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <gtk/gtk.h>

#include "base/display_name.h"
#include "base/gsignals_holder.h"
#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/name_views.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "log/pel_log.h"
#include "threats/file_identity.h"
#include "threats/monitor_file_action.h"
#include "threats/report_phrases.h"
#include "threats/widget_destroyer.h"

namespace pel {

namespace {

using kavex::ipc::action_t;

std::string form_path() { return values::kavex_bin_dir() + "/doc/kavex-pel/pel_notify.glade"; }

// A reference on a widget of the dialog, so that the connections made on it
// can still be undone after the user closed (and so destroyed) the window.
class widget_ref_t {
public:
    widget_ref_t() = default;
    ~widget_ref_t() {
        if (widget_)
            g_object_unref(widget_);
    }
    widget_ref_t(const widget_ref_t&) = delete;
    widget_ref_t& operator=(const widget_ref_t&) = delete;
    void hold(GtkWidget* widget) { widget_ = GTK_WIDGET(g_object_ref(widget)); }

private:
    GtkWidget* widget_ = nullptr;
};

// The combo box rows, top to bottom, of the box that offers a cure; the box
// without it starts at the second row.
const action_t row_actions[] = {kavex::ipc::action_cure, kavex::ipc::action_move, kavex::ipc::action_truncate,
                                kavex::ipc::action_pass};

// The path and the report wrap; a long one scrolls inside the window, which
// keeps the Action row and OK on the screen. The three captions stay in one
// column, though the Action row is not in the scrolled part.
void fit_details(const glade_xml_t& xml) {
    GtkSizeGroup* captions = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    for (const char* name : {"object_caption", "threat_caption", "action_caption"})
        gtk_size_group_add_widget(captions, xml.get(name));
    g_object_unref(captions);
    GtkRequisition wanted;
    gtk_widget_size_request(xml.get("details_table"), &wanted);
    const int most = gdk_screen_get_height(gtk_widget_get_screen(xml.get("file_action_window"))) / 2;
    const bool scrolls = wanted.height > most;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(xml.get("details_scroll")), GTK_POLICY_NEVER,
                                   scrolls ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    if (scrolls)
        gtk_widget_set_size_request(xml.get("details_viewport"), -1, most);
}

// What follows a phrase (" - archive ZIP", " infected with EICAR"), coded
// as a name is but for the blanks around it, which are the daemon's
// wording.
std::string shown_words(const std::string& words) {
    const std::string::size_type first = words.find_first_not_of(' ');
    if (first == std::string::npos)
        return words;
    const std::string::size_type after = words.find_last_not_of(' ') + 1;
    return words.substr(0, first) + pel_utils::display_path(words.substr(first, after - first)) + words.substr(after);
}

// A line of the report as the pop-up shows it: the object it names (the
// file, or a member of it) coded as a path is, so that a name turned around
// by U+202E or holding a mark across a letter reads as what it is; so is
// what follows the daemon's phrase (a threat's name). A line without a
// known phrase is coded whole.
std::string shown_report_line(const std::string& line) {
    const report::phrase_t* row = report::find_phrase(line);
    if (!row)
        return pel_utils::display_path(line);
    const std::string::size_type at = line.find(row->phrase);
    // Every phrase starts with a blank, so the '>' run ends before it.
    const std::string::size_type level = line.find_first_not_of('>');
    return line.substr(0, level) + pel_utils::display_path(line.substr(level, at - level)) + row->phrase +
           shown_words(line.substr(at + row->phrase.size()));
}

// Every line of the report, each name in it coded.
std::string shown_report(const std::string& report) {
    std::string shown;
    std::string::size_type from = 0;
    while (from < report.size()) {
        std::string::size_type end = report.find('\n', from);
        if (end == std::string::npos)
            end = report.size();
        shown += shown_report_line(report.substr(from, end - from));
        if (end < report.size())
            shown += '\n';
        from = end + 1;
    }
    return shown;
}

} // namespace

struct pel_notify_t::impl : boost::enable_shared_from_this<pel_notify_t::impl> {
    impl(bool incurable, const std::string& path, const std::string& report, kavex::ipc::threat_status_t threat,
         const file_identity_t& judged)
        : form(form_path()), path(path), incurable(incurable), report(report), judged(judged), threat(threat) {}

    void build() {
        PEL_ASSERT_GTK_THREAD();
        form.init_form();
        const glade_xml_t& xml = *form.xml();
        combo = xml.get(incurable ? "actions_combobox" : "actions_combobox_with_cure");
        // A path and a report come from outside: any bytes, any length. The
        // report names the file, or members of it, there as the path above
        // shows it.
        pel_utils::set_label_path(xml.get("object_information"), path);
        pel_utils::set_label_name(xml.get("virus_list_label"), shown_report(report));
        fit_details(xml);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        GdkColor dark;
        gdk_color_parse("#333333", &dark);
        gtk_widget_modify_bg(xml.get("eventbox1"), GTK_STATE_NORMAL, &dark);

        window = xml.get("file_action_window");
        destroyer.hold(window);
        GtkWidget* ok = xml.get("ok_button");
        ok_ref.hold(ok);
        signals.connect(ok, "clicked", &impl::on_ok, this);
        signals.connect(window, "destroy", &impl::on_close, this);

        gtk_widget_show(combo);
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        gtk_widget_show(window);
        gtk_window_present(GTK_WINDOW(window));
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    }

    action_t chosen_action() const {
        int row = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
        if (row < 0)
            row = 0;
        if (incurable)
            ++row;
        return row < static_cast<int>(sizeof row_actions / sizeof row_actions[0]) ? row_actions[row]
                                                                                  : kavex::ipc::action_move;
    }

    // On success the owner is told, and it releases the dialog; on failure
    // the dialog stays open for another choice.
    void apply_action(action_t action) {
        try {
            apply_monitor_action(action, path, report, judged);
            sig_done();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "apply action: " << e.what());
        }
    }

    static void on_ok(GtkButton*, impl* self) {
        // The owner releases the dialog from inside sig_done: it lives on
        // until this handler is through.
        const boost::shared_ptr<impl> keep = self->shared_from_this();
        try {
            const action_t action = self->chosen_action();
            GtkWidget* for_all = self->form.xml()->get("for_all_files_checkbutton");
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(for_all)))
                self->sig_remember(self->threat, action);
            self->apply_action(action);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "apply action: " << e.what());
        }
    }

    // Only reached when the user closed the window: a release disconnects
    // this handler before it destroys the window.
    static void on_close(GtkWidget*, impl* self) {
        const boost::shared_ptr<impl> keep = self->shared_from_this();
        self->destroyer.already_destroyed();
        self->apply_action(kavex::ipc::action_move);
    }

    // Released in reverse order: the connections go before the references,
    // and the window is destroyed last.
    widget_destroyer_t destroyer;
    widget_ref_t ok_ref;
    xml_form_t form;
    gsignals_holder_t signals;
    const std::string path;
    const bool incurable;
    const std::string report;
    // What the person answers about: the action is done to this file only,
    // whatever is at the path by then.
    const file_identity_t judged;
    const kavex::ipc::threat_status_t threat;
    GtkWidget* combo = nullptr;
    GtkWidget* window = nullptr;
    boost::signals2::signal<void()> sig_done;
    boost::signals2::signal<void(kavex::ipc::threat_status_t, kavex::ipc::action_t)> sig_remember;
};

pel_notify_t::pel_notify_t(bool incurable, const std::string& path, const std::string& report,
                           threat_status_struct threat, const file_identity_t& judged)
    : impl_(new impl(incurable, path, report, threat.value, judged)),
      sig_done(impl_->sig_done),
      sig_remember(impl_->sig_remember) {
    impl_->build();
}

} // namespace pel
