/*
 * Destroys the held widget unless GTK already did, then drops the reference that hold() took.
 */
#include "threats/widget_destroyer.h"

widget_destroyer_t::~widget_destroyer_t() {
    if (!widget_)
        return;
    if (!destroyed_)
        gtk_widget_destroy(widget_);
    g_object_unref(widget_);
}

void widget_destroyer_t::hold(GtkWidget* widget) {
    widget_ = widget;
    destroyed_ = false;
    if (widget_)
        g_object_ref(widget_);
}
