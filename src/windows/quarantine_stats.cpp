/*
 * Keeps a running count of quarantine entries and shows it on a form: numbers in labels, pairs of
 * counts as picture stripes, and the store's size and used-space share. The impl owns the counter
 * and four stripes, each built from a form widget and left, middle and right pictures of one
 * colour. Adding entries only accumulates them; nothing on screen changes until update_view runs,
 * which clear calls itself after resetting the count. The size and percent setters write straight
 * to their widgets and never touch the counter.
 */
#include "windows/quarantine_stats.h"

#include <libintl.h>

#include <algorithm>
#include <string>

#include <boost/make_shared.hpp>

#include "base/stats_stripe.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "kavexdc/parser/stats.h"

namespace pel {

namespace {

// Upper bound for a stripe's maximum size, so a large count does not stretch it past this width.
const unsigned long max_stripe_width = 200;

std::string picture(const char* name) { return values::kavex_bin_dir() + "/doc/kavex-pel/" + name; }

stats_stripe_t make_stripe(const glade_xml_t* form, const char* widget, const char* colour) {
    const std::string c = colour;
    return stats_stripe_t(form->get_widget(widget), picture(("left_" + c + ".png").c_str()),
                          picture(("middle_" + c + ".png").c_str()), picture(("right_" + c + ".png").c_str()));
}

// A stripe of the pair (own, other): about one pixel per object, both
// scaled down once the larger passes the maximum.
void show_pair(stats_stripe_t& stripe, unsigned long own, unsigned long other) {
    // Example: own 50, other 300 gives maximum min(300, 200) = 200 and length 50/300 ≈ 0.17; own
    // 300, other 50 gives length 1.0. Both zero also gives 1.0, since the division runs only when
    // own is smaller.
    stripe.set_max_size(std::min(std::max(own, other), max_stripe_width));
    stripe.set_lenght(own < other ? static_cast<double>(own) / other : 1.0);
}

void set_number(GtkWidget* label, unsigned long n) { gtk_label_set_text(GTK_LABEL(label), std::to_string(n).c_str()); }

} // namespace

class quarantine_stats_t::impl {
public:
    explicit impl(const glade_xml_t* form)
        : form_(form),
          total_(make_stripe(form, "total_stripe", "grey")),
          infected_(make_stripe(form, "infected_stripe", "turquoise_light")),
          malicious_(make_stripe(form, "malicious_stripe", "turquoise")),
          suspicious_(make_stripe(form, "suspicious_stripe", "turquoise")) {}

    const glade_xml_t* form_;
    kavex::stats::stats_t counter_;
    stats_stripe_t total_;
    stats_stripe_t infected_;
    stats_stripe_t malicious_;
    stats_stripe_t suspicious_;
};

quarantine_stats_t::quarantine_stats_t(const glade_xml_t* form) : impl_(boost::make_shared<impl>(form)) {
    // Looked up now so that a form without them fails at once.
    for (const char* name : {"total_label", "infected_label", "malicious_label", "suspicious_label",
                             "quarantine_size_label", "quarantine_size_unit_label", "percent_progressbar"})
        form->get_widget(name);
}

void quarantine_stats_t::clear() {
    impl_->counter_.reset();
    update_view();
}

void quarantine_stats_t::add(const std::vector<kavex::parser::entry_t>& entries) {
    // Only accumulates, with an empty string as the first argument; callers must follow with
    // update_view to show the new counts.
    impl_->counter_.add(std::string(), entries);
}

void quarantine_stats_t::update_view() {
    const kavex::stats::stats_t& c = impl_->counter_;
    const unsigned long t = c.total_files(), i = c.infected(), m = c.malicious(), s = c.suspicious();
    const glade_xml_t* form = impl_->form_;
    set_number(form->get_widget("total_label"), t);
    set_number(form->get_widget("infected_label"), i);
    set_number(form->get_widget("malicious_label"), m);
    set_number(form->get_widget("suspicious_label"), s);
    // Infected is set against malicious; total, malicious and suspicious are each set against
    // infected.
    show_pair(impl_->total_, t, i);
    show_pair(impl_->infected_, i, m);
    show_pair(impl_->malicious_, m, i);
    show_pair(impl_->suspicious_, s, i);
}

void quarantine_stats_t::set_quarantine_size(double bytes) {
    // The fraction of a byte is dropped by the cast before the value is split into number and
    // unit, which go to separate labels.
    const auto size = pel_utils::file_size_str(static_cast<int64_t>(bytes));
    gtk_label_set_text(GTK_LABEL(impl_->form_->get_widget("quarantine_size_label")),
                       pel_utils::format("%.1f", size.first).c_str());
    gtk_label_set_text(GTK_LABEL(impl_->form_->get_widget("quarantine_size_unit_label")), size.second.c_str());
}

void quarantine_stats_t::set_quarantine_size_percent(unsigned long percent) {
    // Clamped so that 150, for example, shows a full bar and "Used space: 100 %"; the doubled
    // percent sign prints one.
    percent = std::min(percent, 100ul);
    GtkWidget* bar = impl_->form_->get_widget("percent_progressbar");
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), percent / 100.0);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar),
                              pel_utils::format("%s %d %%", gettext("Used space:"), static_cast<int>(percent)).c_str());
    gtk_widget_show(bar);
}

} // namespace pel
