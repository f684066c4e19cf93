#pragma once
// The shared state of an animation: a fixed list of frames handed to a setter
// one after another, one per tick of a periodic time-out on the GTK thread.
#include <boost/noncopyable.hpp>

#include "base/pel_timeout.h"

namespace pel {

template <class F, class L>
class pel_ianimation_impl_t : private boost::noncopyable {
public:
    pel_ianimation_impl_t(const F& setter, const L& list, unsigned int period_ms)
        : m_setter(setter), m_list(list), m_period(period_ms), m_cur_pixbuf(0) {
        m_timer.signal.connect([this] { change_image(); });
    }

    // With no frames (the pictures were not found) there is nothing to show
    // and the timer is never armed.
    void start() {
        if (m_list.empty())
            return;
        m_timer.start(m_period, pel_timeout_t::periodic);
    }

    // The index is kept: the last frame shown stays, and a restart goes on
    // with the frame after it.
    void stop() { m_timer.stop(); }

    void change_image() {
        if (m_list.empty())
            return;
        m_setter(m_list[m_cur_pixbuf]);
        if (++m_cur_pixbuf >= m_list.size())
            m_cur_pixbuf = 0;
    }

private:
    F m_setter;
    L m_list; // the frames belong to the picture catalogue
    unsigned int m_period;
    pel_timeout_t m_timer;
    unsigned int m_cur_pixbuf; // next frame to show
};

} // namespace pel
