/*
 * Keeps the scan's threat statistics, loaded through file_ from the given path at construction and
 * written back by store. It draws them as seven numbered stripes, mostly in pairs, each pair to
 * one scale. The scanned count is not kept here: it comes from the owner's callback, or is 0
 * without one. Changes made through add or set_neutralized show only after update_view, while
 * clear resets the counts and redraws at once.
 */
#include "scanner/sc_results_stats.h"

#include <gtk/gtk.h>
#include <syslog.h>

#include <algorithm>
#include <exception>

#include <boost/make_shared.hpp>

#include "base/glade_xml.h"
#include "kavexdc/parser/stats.h"
#include "log/pel_log.h"
#include "journal/restored.h"
#include "threats/sc_results_stats_serializer.h"
#include "threats/stats_rows.h"

namespace pel {

namespace {

// stripe_table is indexed by these values, and stripe_count sizes both the table and the values
// array.
enum stripe_index_t { scanned, skipped, threats, cured, infected, malicious, suspicious, stripe_count };

const stats_row_t stripe_table[stripe_count] = {
    {"scanned", "grey_light"},       {"skipped", "grey"},        {"threats", "violet_light"}, {"cured", "violet"},
    {"infected", "turquoise_light"}, {"malicious", "turquoise"}, {"suspicious", "turquoise"},
};

} // namespace

class sc_results_stats_t::impl {
public:
    impl(const glade_xml_t* form, const std::string& path, const boost::function<std::uint64_t()>& scanned_count)
        : scanned_(scanned_count),
          serializer_(stats_.get_reports(), stats_.get_neutralized(), stats_.get_statistics()),
          file_(&serializer_, path, false),
          rows_(form, stripe_table, stripe_count) {
        // A file that fails to load is only logged, so the page is still built.
        try {
            file_.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }

    // Each of the two to the scale of the other.
    void draw_pair(int a, int b, const std::uint64_t* values) {
        // The larger of the two sets the scale for both: with 200 scanned and 50 skipped, both
        // stripes are drawn against 200.
        const std::uint64_t size = std::max(values[a], values[b]);
        rows_.draw(a, values[a], values[b], size);
        rows_.draw(b, values[b], values[a], size);
    }

    void update_view() {
        std::uint64_t values[stripe_count];
        // With no callback, the scanned stripe shows 0.
        values[scanned] = scanned_ ? scanned_() : 0;
        values[skipped] = stats_.errors();
        values[threats] = stats_.threats();
        values[cured] = stats_.neutralized();
        values[infected] = stats_.infected();
        values[malicious] = stats_.malicious();
        values[suspicious] = stats_.suspicious();
        rows_.show_numbers(values);
        draw_pair(scanned, skipped, values);
        draw_pair(threats, cured, values);
        draw_pair(infected, malicious, values);
        // The suspicious stripe alone, to the scale of the infected count.
        rows_.draw(suspicious, values[suspicious], values[infected], std::max(values[infected], values[suspicious]));
    }

    boost::function<std::uint64_t()> scanned_;
    kavex::stats::stats_t stats_;
    // Declared after stats_ and before file_ because members are built in declaration order: the
    // serializer is built from parts of stats_, and file_ is then given the serializer.
    sc_results_stats_serializer_t serializer_;
    restored_t<sc_results_stats_serializer_t> file_;
    stats_rows_t rows_;
};

sc_results_stats_t::sc_results_stats_t(const glade_xml_t* form, const std::string& path,
                                       const boost::function<std::uint64_t()>& scanned)
    : impl_(boost::make_shared<impl>(form, path, scanned)) {
    impl_->update_view();
}

void sc_results_stats_t::add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries) {
    impl_->stats_.add(path, entries);
}

void sc_results_stats_t::set_neutralized(const std::string& path, kavex::parser::entry_type action) {
    impl_->stats_.set_neutralized(path, action);
}

bool sc_results_stats_t::threats_found() const { return impl_->stats_.threats() != 0; }

std::uint64_t sc_results_stats_t::scanner_scanned() const { return impl_->scanned_ ? impl_->scanned_() : 0; }

void sc_results_stats_t::update_view() { impl_->update_view(); }

void sc_results_stats_t::clear() {
    impl_->stats_.reset();
    impl_->update_view();
}

void sc_results_stats_t::store() { impl_->file_.store(); }

} // namespace pel
