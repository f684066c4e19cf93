#include "threats/stats_store.h"

#include <syslog.h>

#include <algorithm>
#include <exception>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "base/store_soon.h"
#include "journal/restored.h"
#include "log/pel_log.h"
#include "threats/results_stats_serializer.h"
#include "threats/sc_results_stats_serializer.h"

namespace pel {

namespace {

// A full stripe is as many pixels as its scale up to this, so that small
// counts give short stripes.
const std::uint64_t max_stripe_size = 50;

// A row of a panel: its widgets, and the rows whose largest number is the
// scale its stripe is drawn to.
struct row_spec_t {
    const char* name;
    const char* colour;
    std::vector<std::size_t> scale_of;
};

// Three groups: the scanned counts, the kinds of threat, and the threats
// beside the neutralised ones.
const std::vector<row_spec_t>& results_page_rows() {
    static const std::vector<row_spec_t> rows = {
        {"scanned_scanner", "grey_light", {0, 1, 2}}, {"scanned_warlin", "grey", {0, 1, 2}},
        {"scanned_total", "grey", {0, 1, 2}},         {"infected", "turquoise_light", {3, 4, 5}},
        {"malicious", "turquoise", {3, 4, 5}},        {"suspicious", "turquoise", {3, 4, 5}},
        {"threats", "violet_light", {6, 7}},          {"cured", "violet", {6, 7}},
    };
    return rows;
}

// Pairs, each of the two to the scale of the other; the suspicious stripe
// alone, to the scale of the infected count.
const std::vector<row_spec_t>& scan_page_rows() {
    static const std::vector<row_spec_t> rows = {
        {"scanned", "grey_light", {0, 1}},       {"skipped", "grey", {0, 1}},
        {"threats", "violet_light", {2, 3}},     {"cured", "violet", {2, 3}},
        {"infected", "turquoise_light", {4, 5}}, {"malicious", "turquoise", {4, 5}},
        {"suspicious", "turquoise", {4, 6}},
    };
    return rows;
}

// Each stripe is full where its number is not below its scale (so all are
// full when the scale is 0).
std::vector<stats_row_t> scaled(const std::vector<row_spec_t>& specs, const std::vector<std::uint64_t>& numbers) {
    std::vector<stats_row_t> rows;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        std::uint64_t scale = 0;
        for (std::size_t j : specs[i].scale_of)
            scale = std::max(scale, numbers[j]);
        const std::uint64_t n = numbers[i];
        rows.push_back(stats_row_t{specs[i].name, specs[i].colour, n,
                                   static_cast<unsigned long>(std::min(scale, max_stripe_size)),
                                   n < scale ? static_cast<double>(n) / static_cast<double>(scale) : 1.0});
    }
    return rows;
}

// What a statistics file holds, copied on the GTK thread: the reports are
// shared with the live list (see kavexdc/parser/stats_reports.h), the rest
// is a few numbers.
struct stats_copy_t {
    kavex::stats::stats_t::reports_t reports;
    kavex::stats::stats_t::neutralized_t neutralized;
    std::uint64_t monitor_scanned;
    std::uint64_t scanner_scanned;
    kavex::stats::stats_t::statistics_t statistics;
    last_scan_t last_scan;
};

results_stats_serializer_t serializer_over(stats_copy_t& c, const results_stats_serializer_t*) {
    return results_stats_serializer_t(c.reports, c.neutralized, c.monitor_scanned, c.scanner_scanned, c.statistics);
}

sc_results_stats_serializer_t serializer_over(stats_copy_t& c, const sc_results_stats_serializer_t*) {
    return sc_results_stats_serializer_t(c.reports, c.neutralized, c.statistics, c.scanner_scanned, c.last_scan);
}

// A copy with the page's serializer over it, which the writer's thread makes
// the file's text of: the same serializer as the file is read with, so the
// same file.
template <class Serializer>
struct stats_snapshot_t {
    explicit stats_snapshot_t(const stats_copy_t& c)
        : copy(c), serializer(serializer_over(copy, static_cast<const Serializer*>(nullptr))) {}
    stats_snapshot_t(const stats_snapshot_t&) = delete;
    stats_snapshot_t& operator=(const stats_snapshot_t&) = delete;

    stats_copy_t copy;
    Serializer serializer;
};

class stats_file_if {
public:
    virtual ~stats_file_if() = default;
    virtual void load() = 0;
    virtual void hand_over(const stats_copy_t& copy) = 0;
    virtual void store_now(const stats_copy_t& copy) = 0;
};

// A page's serializer, which refers into the store, and its binding to the
// file: read in place, written from copies.
template <class Serializer>
class stats_file_t : public stats_file_if {
public:
    stats_file_t(const Serializer& serializer, const std::string& path)
        : serializer_(serializer), file_(&serializer_, path, false) {}
    void load() override { file_.load(); }
    void hand_over(const stats_copy_t& copy) override { file_.hand_over(render(copy)); }
    void store_now(const stats_copy_t& copy) override { file_.store_now(render(copy)); }

private:
    static state_writer_t::render_t render(const stats_copy_t& copy) {
        const boost::shared_ptr<const stats_snapshot_t<Serializer>> snapshot =
            boost::make_shared<const stats_snapshot_t<Serializer>>(copy);
        return archive_of(boost::shared_ptr<const Serializer>(snapshot, &snapshot->serializer));
    }

    Serializer serializer_;
    restored_t<Serializer> file_;
};

} // namespace

struct stats_store_t::impl {
    impl(page_t p, const std::string& path) : page(p), soon(path, [this] { file->hand_over(copy()); }) {
        if (page == results_page)
            file.reset(new stats_file_t<results_stats_serializer_t>(
                results_stats_serializer_t(counts.get_reports(), counts.get_neutralized(), monitor_scanned,
                                           scanner_scanned, counts.get_statistics()),
                path));
        else
            file.reset(new stats_file_t<sc_results_stats_serializer_t>(
                sc_results_stats_serializer_t(counts.get_reports(), counts.get_neutralized(), counts.get_statistics(),
                                              scanner_scanned, last_scan),
                path));
    }

    page_t page;
    kavex::stats::stats_t counts;
    std::uint64_t scanner_scanned = 0;
    std::uint64_t monitor_scanned = 0;
    last_scan_t last_scan = last_scan_t::unknown;
    std::int64_t scan_time = 0;
    std::uint64_t scan_size = 0;
    std::unique_ptr<stats_file_if> file;
    // The counts reach the file within seconds of a change. Last: dropped
    // before what its store reads.
    store_soon_t soon;

    stats_copy_t copy() const {
        return stats_copy_t{counts.get_reports(), counts.get_neutralized(), monitor_scanned,
                            scanner_scanned,      counts.get_statistics(),  last_scan};
    }

    void store() {
        soon.stored();
        file->store_now(copy());
    }
};

stats_store_t::stats_store_t(page_t page, const std::string& path) : impl_(new impl(page, path)) {
    try {
        impl_->file->load();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
    }
}

stats_store_t::~stats_store_t() = default;

void stats_store_t::add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries) {
    impl_->counts.add(path, entries);
    impl_->soon.changed();
}

void stats_store_t::set_neutralized(const std::string& path, kavex::parser::entry_type action) {
    impl_->counts.set_neutralized(path, action);
    impl_->soon.changed();
}

const kavex::stats::stats_t& stats_store_t::counts() const { return impl_->counts; }

std::uint64_t stats_store_t::scanner_scanned() const { return impl_->scanner_scanned; }
void stats_store_t::set_scanner_scanned(std::uint64_t n) {
    if (n != impl_->scanner_scanned)
        impl_->soon.changed();
    impl_->scanner_scanned = n;
}
last_scan_t stats_store_t::last_scan() const { return impl_->last_scan; }
void stats_store_t::set_last_scan(last_scan_t how) {
    if (how != impl_->last_scan)
        impl_->soon.changed();
    impl_->last_scan = how;
}
std::uint64_t stats_store_t::monitor_scanned() const { return impl_->monitor_scanned; }
// Not a change of its own to store: the monitor keeps its count itself, and
// the panel takes it again at its next refresh. The file gets it with the
// next store.
void stats_store_t::set_monitor_scanned(std::uint64_t n) { impl_->monitor_scanned = n; }
void stats_store_t::add_scan_time(std::int64_t seconds) { impl_->scan_time += seconds; }
void stats_store_t::add_scan_size(std::uint64_t bytes) { impl_->scan_size += bytes; }

void stats_store_t::clear() {
    impl_->counts.reset();
    impl_->scanner_scanned = 0;
    impl_->monitor_scanned = 0;
    impl_->last_scan = last_scan_t::unknown;
    impl_->scan_time = 0;
    impl_->scan_size = 0;
    // At once, as the list it counts is: a kill just after a Clear must not
    // bring back counts of rows that are gone.
    impl_->store();
}

void stats_store_t::store() { impl_->store(); }

std::vector<stats_row_t> stats_store_t::rows() const {
    const kavex::stats::stats_t& c = impl_->counts;
    const std::uint64_t scanner = impl_->scanner_scanned;
    if (impl_->page == scan_page)
        return scaled(scan_page_rows(),
                      {scanner, c.errors(), c.threats(), c.neutralized(), c.infected(), c.malicious(), c.suspicious()});
    const std::uint64_t monitor = impl_->monitor_scanned;
    return scaled(results_page_rows(), {scanner, monitor, scanner + monitor, c.infected(), c.malicious(),
                                        c.suspicious(), c.threats(), c.neutralized()});
}

global_stat_t stats_store_t::scanner_global_stat() const {
    const kavex::stats::stats_t& c = impl_->counts;
    global_stat_t current;
    current[global_stat_t::cured] = c.cured();
    current[global_stat_t::errors] = c.errors();
    current[global_stat_t::scanned] = impl_->scanner_scanned;
    current[global_stat_t::infected] = c.infected();
    current[global_stat_t::malicious] = c.malicious();
    current[global_stat_t::suspicious] = c.suspicious();
    current[global_stat_t::moved] = c.moved();
    current[global_stat_t::deleted] = c.removed();
    current[global_stat_t::scan_time_ms] =
        impl_->scan_time == 0 ? 1 : static_cast<std::uint64_t>(impl_->scan_time) * 1000;
    current[global_stat_t::scanned_size_low] = impl_->scan_size & 0xffffffffu;
    current[global_stat_t::scanned_size_high] = impl_->scan_size >> 32;
    return current;
}

} // namespace pel
