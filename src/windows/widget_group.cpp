/*
 * Turns each binding's change signal into a re-evaluation of the whole group, raising
 * sig_any_changed while some binding differs from its remembered value and sig_all_unchanged once
 * none does.
 */
#include "windows/widget_group.h"

#include <boost/weak_ptr.hpp>

namespace pel {

void widget_group_t::add_widget(boost::shared_ptr<widget_if> w) {
    widgets.push_back(w);
    // A weak reference: a binding's own signal holding the binding would keep
    // it alive for ever.
    boost::weak_ptr<widget_if> weak(w);
    // Stored as scoped connections, so destroying the group cuts every lambda that captures this.
    connections.push_back(boost::shared_ptr<boost::signals2::scoped_connection>(
        new boost::signals2::scoped_connection(w->sig_value_changed.connect([this, weak]() { update(weak.lock()); }))));
}

void widget_group_t::update(boost::shared_ptr<widget_if> w) {
    // A changed w settles the answer without scanning the others; an unchanged or empty w needs
    // every binding asked, since another may still differ.
    if (w && w->changed()) {
        sig_any_changed();
        return;
    }
    if (changed())
        sig_any_changed();
    else
        sig_all_unchanged();
}

bool widget_group_t::changed() const {
    for (const boost::shared_ptr<widget_if>& w : widgets)
        if (w->changed())
            return true;
    return false;
}

void widget_group_t::remember() {
    for (const boost::shared_ptr<widget_if>& w : widgets)
        w->remember();
    update(boost::shared_ptr<widget_if>());
}

} // namespace pel
