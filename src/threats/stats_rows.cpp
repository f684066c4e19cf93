/*
 * Finds each row's label and stripe widgets by name in the form, then draws the rows' numbers and
 * stripe lengths into them, matching rows to widgets by index.
 */
#include "threats/stats_rows.h"

#include <string>

#include <boost/make_shared.hpp>

#include "base/glade_xml.h"
#include "base/stats_stripe.h"
#include "base/values.h"

namespace pel {

namespace {

std::string picture(const std::string& name) { return values::kavex_bin_dir() + "/doc/kavex-pel/" + name; }

} // namespace

stats_rows_t::stats_rows_t(const glade_xml_t* form, const std::vector<stats_row_t>& rows) {
    for (const stats_row_t& row : rows) {
        const std::string name = row.name;
        const std::string colour = row.colour;
        labels_.push_back(form->get_widget((name + "_label").c_str()));
        // Each stripe gets its left, middle and right pictures in the row's colour, loaded from
        // the installed doc folder.
        stripes_.push_back(boost::make_shared<stats_stripe_t>(
            form->get_widget((name + "_stripe").c_str()), picture("left_" + colour + ".png"),
            picture("middle_" + colour + ".png"), picture("right_" + colour + ".png")));
    }
}

void stats_rows_t::show(const std::vector<stats_row_t>& rows) const {
    // Bounded by both sizes, so a rows vector of another length draws only the rows the widgets
    // exist for.
    for (std::size_t i = 0; i < rows.size() && i < labels_.size(); ++i) {
        gtk_label_set_text(GTK_LABEL(labels_[i]), std::to_string(rows[i].number).c_str());
        stripes_[i]->set_max_size(rows[i].full_size);
        stripes_[i]->set_lenght(rows[i].length);
    }
}

} // namespace pel
