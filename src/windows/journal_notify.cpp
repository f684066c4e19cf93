/*
 * Shows journal records one at a time in a pop-up at the bottom right of the screen. notify and
 * add append records to a queue, and current marks the one shown; show_latest, show_next and
 * show_prev move current and call show, which fills the widgets, places the window and arms a
 * timer. Each arm stamps the time and restarts the timer, so pointer motion over the pop-up
 * postpones hiding; a click without dragging, the close button or the timer hides it. Whether a
 * record is shown depends on the Notify setting and on its type's entry in the sound map.
 */
#include "windows/journal_notify.h"

#include <libintl.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>

#include "base/dialogs.h"
#include "base/display_name.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "conf/pel_conf.h"
#include "windows/notify_data_wrap.h"
#include "desktop/pel_pictures.h"
#include "windows/pel_sound.h"

namespace pel {

namespace {

// How far the pointer may move between press and release for a click.
const int click_slop = 4;

struct look_t {
    const char* title;
    GdkPixbuf* (*shield)();
};

// Four warning kinds share one look and file_neutralized has its own.
look_t look_of(notify::notify_type type) {
    switch (type) {
    case notify::important_message:
    case notify::threat_detected:
    case notify::update_required:
    case notify::errors:
        return {"Warning", &pel_pictures::warning_shield};
    case notify::file_neutralized:
        return {"Neutralized", &pel_pictures::cured_shield};
    default:
        // Also the count of kinds and anything above, which only a damaged
        // journal file can hold.
        return {"Information", &pel_pictures::info_shield};
    }
}

} // namespace

struct journal_notify_t::impl {
    typedef std::list<message_t> queue_t;

    // current starts at end, meaning nothing shown yet. A list's iterators survive push_back, so
    // current keeps pointing at the shown record while add appends.
    impl(const glade_xml_t& form, const conf_clock_t& env) : form(form), env(env), current(queue.end()) {}
    ~impl() {
        if (timeout_id)
            g_source_remove(timeout_id);
    }

    GtkWidget* widget(const char* name) const { return form.get_widget(name); }
    void connect();
    void set_colours();

    void show();
    void show_latest() {
        if (queue.empty())
            return;
        current = std::prev(queue.end());
        show();
    }
    // On the last record, ++ reaches end and show steps back, so Next stays on the last record.
    void show_next() {
        if (queue.empty())
            return;
        if (current != queue.end())
            ++current;
        show();
    }
    // On the first record current stays put, and the same record is shown again.
    void show_prev() {
        if (queue.empty())
            return;
        if (current != queue.begin())
            --current;
        show();
    }
    void hide() { gtk_widget_hide(widget("notify_window")); }
    void place(int width, int height);
    void arm();

    static gboolean on_timeout(gpointer data);
    static gboolean on_motion(GtkWidget*, GdkEventMotion*, impl* self) {
        self->arm();
        return FALSE;
    }
    static void on_close(GtkButton*, impl* self) { self->hide(); }
    static void on_prev(GtkButton*, impl* self) { self->show_prev(); }
    static void on_next(GtkButton*, impl* self) { self->show_next(); }
    static void on_show_journal_clicked(GtkButton*, impl* self) { self->on_show_journal(); }
    static gboolean on_button(GtkWidget*, GdkEventButton* event, impl* self);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, impl* self);
    static void on_size_allocate(GtkWidget*, GtkAllocation* allocation, impl* self);

    boost::signals2::signal<void()> on_show_journal;
    glade_xml_t form;
    conf_clock_t env;
    gsignals_holder_t signals;
    queue_t queue;
    queue_t::iterator current;
    // Time of the last arm; on_timeout measures from it.
    time_t stamp = 0;
    guint timeout_id = 0;
    // Where the last press landed, compared with the release to tell a click from a drag.
    int press_x = 0;
    int press_y = 0;
    // The size the pop-up was placed for.
    int placed_width = 0;
    int placed_height = 0;
};

// Presses and releases are taken from the text view as well as the window, so a click on the text
// hides the pop-up like one on its frame.
void journal_notify_t::impl::connect() {
    GtkWidget* window = widget("notify_window");
    signals.connect(window, "motion-notify-event", &impl::on_motion, this);
    signals.connect(widget("close_button"), "clicked", &impl::on_close, this);
    signals.connect(widget("notify_button_prev"), "clicked", &impl::on_prev, this);
    signals.connect(widget("notify_button_next"), "clicked", &impl::on_next, this);
    signals.connect(widget("show_journal_button"), "clicked", &impl::on_show_journal_clicked, this);
    signals.connect(window, "button-press-event", &impl::on_button, this);
    signals.connect(window, "button-release-event", &impl::on_button, this);
    signals.connect(window, "scroll-event", &impl::on_scroll, this);
    signals.connect(window, "size-allocate", &impl::on_size_allocate, this);
    GtkWidget* view = widget("notify_view");
    signals.connect(view, "button-press-event", &impl::on_button, this);
    signals.connect(view, "button-release-event", &impl::on_button, this);
}

void journal_notify_t::impl::set_colours() {
    GtkWidget* box = widget("eventbox1");
    // The theme's own background, read before the box is darkened, lights
    // the text under the dark title bar.
    const GdkColor theme_bg = gtk_rc_get_style(box)->bg[GTK_STATE_NORMAL];
    GdkColor dark;
    gdk_color_parse("#333333", &dark);
    gtk_widget_modify_bg(box, GTK_STATE_NORMAL, &dark);
    gtk_widget_modify_base(widget("notify_view"), GTK_STATE_NORMAL, &theme_bg);
}

// current is first moved to the last record when it stands at end. If notifications are off, or
// the sound map has no entry for the type, or its entry says not to show it, show returns before
// touching any widget, so the pop-up keeps what it held.
void journal_notify_t::impl::show() {
    if (current == queue.end())
        --current;
    const look_t look = look_of(current->type);
    if (!env.conf().Notify)
        return;
    const sounds_map_t map = pel_sound_t::instance().get_notify_map();
    const auto found = map.find(current->type);
    if (found == map.end() || !notify_data_wrap(found->second).show_notify())
        return;

    if (GdkPixbuf* shield = look.shield())
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget("notify_shield_image")), shield);
    // The title is escaped into the markup, so a translation holding < or & cannot break it.
    gchar* markup = g_markup_printf_escaped("<span color=\"white\" size=\"xx-large\">%s</span>", gettext(look.title));
    gtk_label_set_markup(GTK_LABEL(widget("notify_type_label")), markup);
    g_free(markup);
    // A record may name a file in any bytes; the view takes only UTF-8.
    pel_utils::text_view_set_text(GTK_TEXT_VIEW(widget("notify_view")), pel_utils::display_name(current->text));
    gtk_widget_set_sensitive(widget("notify_button_next"), std::next(current) != queue.end());
    gtk_widget_set_sensitive(widget("notify_button_prev"), current != queue.begin());

    GtkWindow* window = GTK_WINDOW(widget("notify_window"));
    int width = 0;
    int height = 0;
    // This size may be the previous text's; on_size_allocate moves the window again once the real
    // size is known.
    gtk_window_get_size(window, &width, &height);
    place(width, height);
    gtk_widget_show(GTK_WIDGET(window));
    arm();
}

// The right edge goes to the screen's right edge and the bottom 50 pixels above the screen's
// bottom, clamped at 0: a 300 by 150 pop-up on a 1920 by 1080 screen goes to (1620, 880).
void journal_notify_t::impl::place(int width, int height) {
    placed_width = width;
    placed_height = height;
    gtk_window_move(GTK_WINDOW(widget("notify_window")), std::max(0, gdk_screen_width() - width),
                    std::max(0, gdk_screen_height() - height - 50));
}

void journal_notify_t::impl::on_size_allocate(GtkWidget*, GtkAllocation* allocation, impl* self) {
    // The size read before a show is the old text's: a longer text can
    // still widen the shown pop-up (its scroll bar appears), which would
    // push its right edge, and the close button, off the screen.
    if (allocation->width != self->placed_width || allocation->height != self->placed_height)
        self->place(allocation->width, allocation->height);
}

// The old timer is removed, so only one runs. A negative NotifyTimeout counts as 0, which
// schedules on_timeout at once.
void journal_notify_t::impl::arm() {
    stamp = env.now();
    if (timeout_id)
        g_source_remove(timeout_id);
    const int seconds = std::max(0, env.conf().NotifyTimeout);
    timeout_id = g_timeout_add(guint(seconds) * 1000u, &impl::on_timeout, this);
}

// With a timeout of 0 or less, the timer ends on its first run without hiding, so the pop-up stays
// until it is clicked or closed. Otherwise it hides once the distance from the last arm exceeds
// timeout - 1 seconds: with 5, a distance of 5 hides and 4 keeps the timer running another period.
// labs makes a clock set back count as elapsed time too.
gboolean journal_notify_t::impl::on_timeout(gpointer data) {
    impl* self = static_cast<impl*>(data);
    const int timeout = self->env.conf().NotifyTimeout;
    if (timeout > 0) {
        // Every pointer motion re-arms with a new stamp: the pop-up stays
        // while the pointer moves over it.
        const long d = std::labs(long(self->env.now() - self->stamp));
        if (d <= timeout - 1)
            return TRUE;
        self->hide();
    }
    self->timeout_id = 0;
    return FALSE;
}

// Hides on a release within click_slop pixels of the press on both axes: press (10, 10) with
// release (13, 14) hides, release (15, 10) does not. Returning FALSE lets the event go on to other
// handlers.
gboolean journal_notify_t::impl::on_button(GtkWidget*, GdkEventButton* event, impl* self) {
    const int x = int(event->x);
    const int y = int(event->y);
    if (event->type == GDK_BUTTON_PRESS) {
        self->press_x = x;
        self->press_y = y;
    } else if (event->type == GDK_BUTTON_RELEASE) {
        if (std::abs(self->press_x - x) <= click_slop && std::abs(self->press_y - y) <= click_slop)
            self->hide();
    }
    return FALSE;
}

// Down goes to later records, up to earlier ones; other directions do nothing.
gboolean journal_notify_t::impl::on_scroll(GtkWidget*, GdkEventScroll* event, impl* self) {
    if (event->direction == GDK_SCROLL_DOWN)
        self->show_next();
    else if (event->direction == GDK_SCROLL_UP)
        self->show_prev();
    return FALSE;
}

journal_notify_t::journal_notify_t(const glade_xml_t& form, const conf_clock_t& env)
    : impl_(new impl(form, env)), on_show_journal(impl_->on_show_journal) {
    impl_->connect();
    impl_->set_colours();
}

// The sound plays for every record, even one that add leaves out or that show does not display.
void journal_notify_t::notify(const message_t& m) {
    pel_sound_t::instance().play(m.type);
    add(m);
    impl_->show_latest();
}

void journal_notify_t::add(const message_t& m) {
    // Only the last queued record is compared, so equal texts with another between them are both
    // kept; the queue is never trimmed.
    if (!impl_->queue.empty() && impl_->queue.back().text == m.text)
        return;
    impl_->queue.push_back(m);
}

} // namespace pel
