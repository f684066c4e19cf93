#include "scanner/scan_page_stats.h"

#include <boost/make_shared.hpp>

#include "threats/stats_rows.h"
#include "threats/stats_store.h"

namespace pel {

class sc_results_stats_t::impl {
public:
    impl(const glade_xml_t* form, const std::string& path,
         const boost::function<boost::optional<std::uint64_t>()>& scanned)
        : scanned_(scanned), store_(stats_store_t::scan_page, path), rows_(form, store_.rows()) {}

    void update_view() {
        // While no scan runs the count is the last scans', as kept. Nor is a
        // scan the page has not heard of yet counted: its figure would be
        // taken for the earlier scans'.
        if (const boost::optional<std::uint64_t> running = scanned_ && under_way_ ? scanned_() : boost::none)
            store_.set_scanner_scanned(earlier_ + *running);
        rows_.show(store_.rows());
    }

    boost::function<boost::optional<std::uint64_t>()> scanned_;
    // Files scanned by the earlier scans whose rows the page shows beside
    // the one under way.
    std::uint64_t earlier_ = 0;
    bool under_way_ = false;
    stats_store_t store_;
    stats_rows_t rows_;
};

sc_results_stats_t::sc_results_stats_t(const glade_xml_t* form, const std::string& path,
                                       const boost::function<boost::optional<std::uint64_t>()>& scanned)
    : impl_(boost::make_shared<impl>(form, path, scanned)) {
    impl_->update_view();
}

void sc_results_stats_t::add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries) {
    impl_->store_.add(path, entries);
}

void sc_results_stats_t::set_neutralized(const std::string& path, kavex::parser::entry_type action) {
    impl_->store_.set_neutralized(path, action);
}

bool sc_results_stats_t::threats_found() const { return impl_->store_.counts().threats() != 0; }

void sc_results_stats_t::scan_begins(bool rows_kept) {
    if (impl_->under_way_)
        return;
    impl_->under_way_ = true;
    impl_->earlier_ = rows_kept ? impl_->store_.scanner_scanned() : 0;
}

void sc_results_stats_t::scan_started() {
    impl_->store_.set_scanner_scanned(impl_->earlier_);
    impl_->store_.set_last_scan(last_scan_t::running);
}

void sc_results_stats_t::scan_ended(std::uint64_t scanned, last_scan_t how) {
    // The end of a scan whose start the page never heard of: counted with
    // what the page shows.
    scan_begins(true);
    impl_->store_.set_scanner_scanned(impl_->earlier_ + scanned);
    impl_->store_.set_last_scan(how);
    impl_->under_way_ = false;
}

last_scan_t sc_results_stats_t::last_scan() const { return impl_->store_.last_scan(); }

void sc_results_stats_t::update_view() { impl_->update_view(); }

void sc_results_stats_t::clear() {
    impl_->earlier_ = 0;
    impl_->under_way_ = false;
    impl_->store_.clear();
    impl_->update_view();
}

void sc_results_stats_t::store() { impl_->store_.store(); }

} // namespace pel
