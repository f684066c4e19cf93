#pragma once
// The widgets of a statistics panel: a label and a stripe a row, found in the
// form as <name>_label and <name>_stripe, the stripe painted in the row's
// colour. The Results page's panel and the scan page's both draw their
// store's rows through it.
#include <gtk/gtk.h>

#include <vector>

#include <boost/shared_ptr.hpp>

#include "threats/stats_row.h"

namespace pel {

class glade_xml_t;
class stats_stripe_t;

class stats_rows_t {
public:
    // The widgets of the rows' names and colours; their numbers are not drawn
    // yet.
    stats_rows_t(const glade_xml_t* form, const std::vector<stats_row_t>& rows);

    // Writes each row's number into its label and draws its stripe: the rows
    // in the order given at construction.
    void show(const std::vector<stats_row_t>& rows) const;

private:
    std::vector<GtkWidget*> labels_;
    std::vector<boost::shared_ptr<stats_stripe_t>> stripes_;
};

} // namespace pel
