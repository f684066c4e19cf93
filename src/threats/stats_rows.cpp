#include "threats/stats_rows.h"

#include <algorithm>
#include <string>

#include <boost/make_shared.hpp>

#include "base/glade_xml.h"
#include "base/stats_stripe.h"
#include "base/values.h"

namespace pel {

namespace {

const std::uint64_t max_stripe_size = 50;

std::string picture(const std::string& name) { return values::kavex_bin_dir() + "/doc/kavex-pel/" + name; }

} // namespace

stats_rows_t::stats_rows_t(const glade_xml_t* form, const stats_row_t* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = rows[i].name;
        const std::string colour = rows[i].colour;
        labels_.push_back(form->get_widget((name + "_label").c_str()));
        stripes_.push_back(boost::make_shared<stats_stripe_t>(
            form->get_widget((name + "_stripe").c_str()), picture("left_" + colour + ".png"),
            picture("middle_" + colour + ".png"), picture("right_" + colour + ".png")));
    }
}

void stats_rows_t::show_numbers(const std::uint64_t* values) const {
    for (std::size_t i = 0; i < labels_.size(); ++i)
        gtk_label_set_text(GTK_LABEL(labels_[i]), std::to_string(values[i]).c_str());
}

void stats_rows_t::draw(std::size_t i, std::uint64_t value, std::uint64_t scale, std::uint64_t width) const {
    stripes_[i]->set_max_size(static_cast<unsigned long>(std::min(width, max_stripe_size)));
    stripes_[i]->set_lenght(value < scale ? static_cast<double>(value) / static_cast<double>(scale) : 1.0);
}

} // namespace pel
