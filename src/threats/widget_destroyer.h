#pragma once
// Owns one top-level widget: destroying the holder destroys the widget. A
// reference is kept meanwhile, so that a window the user closed (destroyed
// by GTK) stays a valid object until its owner lets go of it.
#include <gtk/gtk.h>

class widget_destroyer_t {
public:
    widget_destroyer_t() = default;
    ~widget_destroyer_t();
    widget_destroyer_t(const widget_destroyer_t&) = delete;
    widget_destroyer_t& operator=(const widget_destroyer_t&) = delete;

    // Takes `widget` (nothing held before).
    void hold(GtkWidget* widget);
    // The widget was destroyed elsewhere: only the reference is dropped.
    void already_destroyed() { destroyed_ = true; }

    GtkWidget* get() const { return widget_; }

private:
    GtkWidget* widget_ = nullptr;
    bool destroyed_ = false;
};
