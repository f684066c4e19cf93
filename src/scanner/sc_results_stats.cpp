#include "scanner/sc_results_stats.h"

#include <gtk/gtk.h>
#include <syslog.h>

#include <algorithm>
#include <exception>

#include <boost/make_shared.hpp>

#include "base/glade_xml.h"
#include "base/stats_stripe.h"
#include "base/values.h"
#include "kavexdc/parser/stats.h"
#include "log/pel_log.h"
#include "threats/restored.h"
#include "threats/sc_results_stats_serializer.h"

namespace pel {

namespace {

const std::uint64_t max_stripe_size = 50;

enum stripe_index_t { scanned, skipped, threats, cured, infected, malicious, suspicious, stripe_count };

const struct {
    const char* name; // the label and stripe names without "_label" and "_stripe"
    const char* colour;
} stripe_table[stripe_count] = {
    {"scanned", "grey_light"},       {"skipped", "grey"},        {"threats", "violet_light"}, {"cured", "violet"},
    {"infected", "turquoise_light"}, {"malicious", "turquoise"}, {"suspicious", "turquoise"},
};

std::string picture(const std::string& name) { return values::kavex_bin_dir() + "/doc/kavex-pel/" + name; }

// value / other, or 1 when the value is not below it.
double share(std::uint64_t value, std::uint64_t other) {
    return value < other ? static_cast<double>(value) / static_cast<double>(other) : 1.0;
}

unsigned long full_size(std::uint64_t a, std::uint64_t b) {
    return static_cast<unsigned long>(std::min(std::max(a, b), max_stripe_size));
}

} // namespace

class sc_results_stats_t::impl {
public:
    impl(const glade_xml_t* form, const std::string& path, const boost::function<std::uint64_t()>& scanned_count)
        : scanned_(scanned_count),
          serializer_(stats_.get_reports(), stats_.get_neutralized(), stats_.get_statistics()),
          file_(&serializer_, path, false) {
        for (int i = 0; i < stripe_count; ++i) {
            const std::string name = stripe_table[i].name;
            const std::string colour = stripe_table[i].colour;
            labels_[i] = form->get_widget((name + "_label").c_str());
            stripes_[i] = boost::make_shared<stats_stripe_t>(
                form->get_widget((name + "_stripe").c_str()), picture("left_" + colour + ".png"),
                picture("middle_" + colour + ".png"), picture("right_" + colour + ".png"));
        }
        try {
            file_.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }

    void draw_pair(int a, int b, const std::uint64_t* values) {
        const unsigned long size = full_size(values[a], values[b]);
        stripes_[a]->set_max_size(size);
        stripes_[a]->set_lenght(share(values[a], values[b]));
        stripes_[b]->set_max_size(size);
        stripes_[b]->set_lenght(share(values[b], values[a]));
    }

    void update_view() {
        std::uint64_t values[stripe_count];
        values[scanned] = scanned_ ? scanned_() : 0;
        values[skipped] = stats_.errors();
        values[threats] = stats_.threats();
        values[cured] = stats_.neutralized();
        values[infected] = stats_.infected();
        values[malicious] = stats_.malicious();
        values[suspicious] = stats_.suspicious();
        for (int i = 0; i < stripe_count; ++i)
            gtk_label_set_text(GTK_LABEL(labels_[i]), std::to_string(values[i]).c_str());
        draw_pair(scanned, skipped, values);
        draw_pair(threats, cured, values);
        draw_pair(infected, malicious, values);
        // The suspicious stripe alone, to the scale of the infected count.
        stripes_[suspicious]->set_max_size(full_size(values[infected], values[suspicious]));
        stripes_[suspicious]->set_lenght(share(values[suspicious], values[infected]));
    }

    boost::function<std::uint64_t()> scanned_;
    kavex::stats::stats_t stats_;
    GtkWidget* labels_[stripe_count];
    boost::shared_ptr<stats_stripe_t> stripes_[stripe_count];
    sc_results_stats_serializer_t serializer_;
    restored_t<sc_results_stats_serializer_t> file_;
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
