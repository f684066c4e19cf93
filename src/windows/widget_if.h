#pragma once
// The uniform face of a settings control bound to one value: whether it now
// differs from the value last taken as unchanged, and a signal for every
// change of the control.
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

namespace pel {

class widget_if {
public:
    widget_if() = default;
    widget_if(const widget_if&) = delete;
    widget_if& operator=(const widget_if&) = delete;

    // Emitted whenever the user (or the program) changes the control.
    boost::signals2::signal<void()> sig_value_changed;

    // True when the control's value differs from the remembered one.
    virtual bool changed() const = 0;
    // Takes the control's current value as the remembered one.
    virtual void remember() = 0;
    // Hooks the control's own change notifications to sig_value_changed.
    virtual void connect_signals() = 0;
    virtual ~widget_if() = default;
};

// GTK handlers that ignore the signal's arguments and emit the binding's
// sig_value_changed; the binding is the user data. bind_bool_3 returns false
// so that the event goes on to the control's own handlers.
void bind_2(gpointer, widget_if* w);
void bind_3(gpointer, gpointer, widget_if* w);
void bind_4(gpointer, gpointer, gpointer, widget_if* w);
gboolean bind_bool_3(gpointer, gpointer, widget_if* w);

} // namespace pel
