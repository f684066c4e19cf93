#include "scanner/scan_page_stats.h"

#include <boost/make_shared.hpp>

#include "threats/stats_rows.h"
#include "threats/stats_store.h"

namespace pel {

class sc_results_stats_t::impl {
public:
    impl(const glade_xml_t* form, const std::string& path, const boost::function<std::uint64_t()>& scanned)
        : scanned_(scanned), store_(stats_store_t::scan_page, path), rows_(form, store_.rows()) {}

    std::uint64_t scanned() const { return scanned_ ? scanned_() : 0; }

    void update_view() {
        store_.set_scanner_scanned(scanned());
        rows_.show(store_.rows());
    }

    boost::function<std::uint64_t()> scanned_;
    stats_store_t store_;
    stats_rows_t rows_;
};

sc_results_stats_t::sc_results_stats_t(const glade_xml_t* form, const std::string& path,
                                       const boost::function<std::uint64_t()>& scanned)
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

std::uint64_t sc_results_stats_t::scanner_scanned() const { return impl_->scanned(); }

void sc_results_stats_t::update_view() { impl_->update_view(); }

void sc_results_stats_t::clear() {
    impl_->store_.clear();
    impl_->update_view();
}

void sc_results_stats_t::store() { impl_->store_.store(); }

} // namespace pel
