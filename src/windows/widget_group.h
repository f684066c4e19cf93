#pragma once
// The bindings of one settings window, answering together whether any of
// them differs from its remembered value (what the Apply button shows).
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "windows/widget_if.h"

namespace pel {

class widget_group_t {
public:
    widget_group_t() = default;
    widget_group_t(const widget_group_t&) = delete;
    widget_group_t& operator=(const widget_group_t&) = delete;

    boost::signals2::signal<void()> sig_any_changed;
    boost::signals2::signal<void()> sig_all_unchanged;

    // Every change of w re-evaluates the group.
    void add_widget(boost::shared_ptr<widget_if> w);
    // Answers at once when w (if given) differs; otherwise asks the group.
    void update(boost::shared_ptr<widget_if> w);
    bool changed() const;
    // Every binding takes its current value as unchanged; ends with an
    // update of the whole group.
    void remember();

private:
    std::vector<boost::shared_ptr<widget_if>> widgets;
    std::vector<boost::shared_ptr<boost::signals2::scoped_connection>> connections;
};

} // namespace pel
