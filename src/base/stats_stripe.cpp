/*
 * Draws a horizontal bar on a GTK widget from three PNG pieces: a left end, a middle piece painted
 * once per pixel column, and a right end. Its own expose handler paints the bar and then sizes the
 * widget to fit it. Each setter stores its value and forces a new expose. A weak pointer lets the
 * stripe be destroyed before or after its widget.
 */
#include "base/stats_stripe.h"

#include <cassert>

#include <boost/make_shared.hpp>

namespace pel {

namespace {
const int end_width = 3;
const int min_middle = 6;
const int stripe_height = 11;
} // namespace

class stats_stripe_t::impl {
public:
    impl(GtkWidget* widget, const std::string& left, const std::string& middle, const std::string& right)
        : widget_(widget),
          length_(0),
          max_size_(200),
          left_(cairo_image_surface_create_from_png(left.c_str())),
          middle_(cairo_image_surface_create_from_png(middle.c_str())),
          right_(cairo_image_surface_create_from_png(right.c_str())) {
        assert(widget_);
        handler_ = g_signal_connect(widget_, "expose-event", G_CALLBACK(&impl::on_expose), this);
        gtk_widget_set_app_paintable(widget_, TRUE);
        alive_widget_ = widget_;
        // GObject sets alive_widget_ to null when the widget is finalised, so the destructor only
        // touches a widget that still exists.
        g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&alive_widget_));
    }

    // A stripe may go before its widget: the handler must not outlive its
    // data. The weak pointer tells whether the widget is still there.
    ~impl() {
        if (alive_widget_) {
            // A destroyed widget that is not yet finalised has already
            // dropped its handlers.
            if (g_signal_handler_is_connected(alive_widget_, handler_))
                g_signal_handler_disconnect(alive_widget_, handler_);
            g_object_remove_weak_pointer(G_OBJECT(alive_widget_), reinterpret_cast<gpointer*>(&alive_widget_));
        }
        // The stripe owns the three surfaces made from the PNG files and frees them whatever
        // happened to the widget.
        cairo_surface_destroy(left_);
        cairo_surface_destroy(middle_);
        cairo_surface_destroy(right_);
    }

    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    // Clamps the fraction into 0 to 1: 1.4 is drawn as 1, and -0.2 as 0.
    void set_lenght(double length) {
        if (length < 0)
            length = 0;
        if (length > 1)
            length = 1;
        length_ = length;
        redraw();
    }

    void set_max_size(unsigned long width) {
        max_size_ = width;
        redraw();
    }

private:
    void redraw() {
        // Hiding and showing makes GTK expose the widget again.
        gtk_widget_hide(widget_);
        gtk_widget_show(widget_);
    }

    static void paint_piece(cairo_t* cr, cairo_surface_t* piece, int x, int width) {
        cairo_set_source_surface(cr, piece, x, 0);
        cairo_rectangle(cr, x, 0, width, stripe_height);
        cairo_stroke(cr);
        cairo_paint(cr);
    }

    void draw() {
        // The fraction of max_size_, cut down to whole pixels: 0.5 of 200 gives 100 columns, and
        // 0.333 of 200 gives 66.
        const unsigned size = static_cast<unsigned>(length_ * max_size_);
        cairo_t* cr = gdk_cairo_create(gtk_widget_get_window(widget_));
        int x = 0;
        paint_piece(cr, left_, x, end_width);
        x += end_width;
        // min_middle columns are always added, so a length of 0 still draws a stripe 3 + 6 + 3 =
        // 12 pixels wide.
        for (unsigned i = 0; i < size + min_middle; ++i, ++x)
            paint_piece(cr, middle_, x, 1);
        paint_piece(cr, right_, x, end_width);
        x += end_width;
        cairo_destroy(cr);
        // x is now the full drawn width, for example 3 + 106 + 3 = 112 for half of 200, and the
        // widget asks for exactly that room.
        gtk_widget_set_size_request(widget_, x, stripe_height);
    }

    static gboolean on_expose(GtkWidget*, GdkEventExpose*, impl* self) {
        self->draw();
        // Other expose handlers still run.
        return FALSE;
    }

    GtkWidget* widget_;
    double length_;
    unsigned long max_size_;
    cairo_surface_t* left_;
    cairo_surface_t* middle_;
    cairo_surface_t* right_;
    gulong handler_;
    GtkWidget* alive_widget_;
};

stats_stripe_t::stats_stripe_t(GtkWidget* widget, const std::string& left, const std::string& middle,
                               const std::string& right)
    : impl_(boost::make_shared<impl>(widget, left, middle, right)) {}

void stats_stripe_t::set_lenght(double length) { impl_->set_lenght(length); }

void stats_stripe_t::set_max_size(unsigned long width) { impl_->set_max_size(width); }

} // namespace pel
