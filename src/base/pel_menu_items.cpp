#include "base/pel_menu_items.h"

#include <cassert>
#include <map>

#include <boost/make_shared.hpp>
#include <boost/signals2/signal.hpp>

#include "base/gsignals_holder.h"
#include "base/logged_call.h"

namespace pel {

class pel_menu_items_t::impl {
public:
    typedef boost::signals2::signal<void()> item_signal_t;

    void add_handler(GtkMenuItem* item, const boost::function<void()>& handler) {
        boost::shared_ptr<item_signal_t>& sig = signals_[item];
        // "activate" is connected once per item: every handler of an item
        // then runs exactly once per activation.
        const bool first = !sig;
        if (first)
            sig = boost::make_shared<item_signal_t>();
        sig->connect(handler);
        if (first)
            holder_.connect(item, "activate", &impl::menu_item_ativate_cb, this);
    }

    void activate(GtkMenuItem* item) {
        auto it = signals_.find(item);
        assert(it != signals_.end() && it->second);
        (*it->second)();
    }

    static void menu_item_ativate_cb(GtkMenuItem* item, impl* self) {
        logged_call([&] { self->activate(item); });
    }

private:
    // Declared before the holder: the holder goes first on destruction, so
    // no "activate" can reach the signals while they are being freed.
    std::map<GtkMenuItem*, boost::shared_ptr<item_signal_t>> signals_;
    gsignals_holder_t holder_;
};

pel_menu_items_t::pel_menu_items_t() : impl_(boost::make_shared<impl>()) {}

void pel_menu_items_t::add_handler(GtkMenuItem* item, const boost::function<void()>& handler) {
    impl_->add_handler(item, handler);
}

} // namespace pel
