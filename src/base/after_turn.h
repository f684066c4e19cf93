#pragma once
// One call of a function once the GTK thread's current work is done: at the
// next turn of the main loop, ahead of input, resizing and redrawing.
//
// A view that would otherwise redo a costly step after every change it is
// given (redraw its numbers, sort its rows) asks for the step instead; every
// change made in the same turn (a slice of handed-over results, a job of the
// queue) shares one call, and the window is drawn after it, so a person never
// sees the state in between. A nested main loop (a modal dialog) runs the
// call as the outer one would.
//
// GTK thread only. Destroying the object drops a call still pending.
#include <boost/function.hpp>

#include <glib.h>

namespace pel {

class after_turn_t {
public:
    explicit after_turn_t(const boost::function<void()>& call);
    ~after_turn_t();
    after_turn_t(const after_turn_t&) = delete;
    after_turn_t& operator=(const after_turn_t&) = delete;

    // Asks for the call; asking again before it has run changes nothing. An
    // ask made by the call itself gets a call of its own.
    void ask();
    bool pending() const { return source_ != 0; }
    // A pending call runs now instead of later; nothing happens otherwise.
    void run_now();

private:
    static gboolean on_idle(gpointer data);
    void run();

    boost::function<void()> call_;
    guint source_ = 0;
};

} // namespace pel
