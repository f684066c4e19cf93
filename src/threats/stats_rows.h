#pragma once
// The numbers of a statistics panel: a label and a stripe a row, found in the
// form as <name>_label and <name>_stripe, the stripe painted in the row's
// colour. The monitor's results panel and the scan page's both draw through it.
#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;
class stats_stripe_t;

struct stats_row_t {
    const char* name; // the label and stripe names without "_label" and "_stripe"
    const char* colour;
};

class stats_rows_t {
public:
    stats_rows_t(const glade_xml_t* form, const stats_row_t* rows, std::size_t count);

    // Writes each row's number into its label: `values` holds one a row.
    void show_numbers(const std::uint64_t* values) const;

    // Draws row `i` at `value` to the scale of `scale` (full where the value
    // is not below it). A full stripe is `width` pixels up to a cap, so that
    // small counts give short stripes.
    void draw(std::size_t i, std::uint64_t value, std::uint64_t scale, std::uint64_t width) const;

private:
    std::vector<GtkWidget*> labels_;
    std::vector<boost::shared_ptr<stats_stripe_t>> stripes_;
};

} // namespace pel
