/*
 * Entries are prepared once, each with its path resolved and, for a "regex:" entry, its pattern
 * compiled. A query resolves the path once and tries every entry's below-test on the real paths
 * before any exact or pattern match on the path as written.
 */
#include "scanner/exclusion_list.h"

#include <syslog.h>

#include <atomic>

#include <boost/regex.hpp>

#include "base/path_utils.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

namespace {

const std::string regex_prefix = "regex:";

} // namespace

struct exclusion_list_t::entry_t {
    std::string text;
    std::string real_path; // empty when the entry cannot be resolved
    bool is_regex = false;
    bool valid_regex = false;
    boost::regex regex;
    // Atomic because queries can run on several threads, and mutable because matching is const;
    // the first failure of the pattern swaps it to true and is the only one logged.
    mutable std::atomic<bool> complexity_logged{false};
};

exclusion_list_t::exclusion_list_t(const std::vector<std::string>& entries) {
    for (const std::string& text : entries) {
        std::unique_ptr<entry_t> e(new entry_t);
        e->text = text;
        // A "regex:" entry is still resolved as a path by its whole text below; an invalid pattern
        // stays in the list with valid_regex false and matches nothing as a pattern.
        if (text.compare(0, regex_prefix.size(), regex_prefix) == 0) {
            e->is_regex = true;
            try {
                e->regex.assign(text.substr(regex_prefix.size()), boost::regex::perl);
                e->valid_regex = true;
            } catch (const std::exception& ex) {
                PEL_LOG(LOG_WARNING, "exclusion: invalid pattern skipped: " << text << " - " << ex.what());
            }
        }
        // "/" excludes everything that resolves, whatever "/" resolves to.
        if (text != "/")
            e->real_path = pel_utils::realpath(text);
        entries_.push_back(std::move(e));
    }
}

exclusion_list_t::~exclusion_list_t() = default;

bool exclusion_list_t::is_path_excluded(const std::string& path) const {
    if (entries_.empty())
        return false;
    const std::string real_path = pel_utils::realpath(path);
    for (const auto& e : entries_)
        if (is_under_entry(*e, real_path))
            return true;
    for (const auto& e : entries_)
        if (matches_exclusion_entry(*e, path))
            return true;
    return false;
}

// A path equal to the entry is not below it; the exact test catches that.
bool exclusion_list_t::is_under_entry(const entry_t& e, const std::string& real_path) const {
    // An unresolved path is below nothing, not even "/".
    if (real_path.empty())
        return false;
    if (e.text == "/")
        return true;
    if (e.real_path.empty())
        return false;
    // Entry "/data" holds "/data/x" (size 7 > 6, prefix equal, '/' at 5), but not "/database" (no
    // '/' at 5) or "/data/" (size 6 is not > 6).
    return real_path.size() > e.real_path.size() + 1 && real_path.compare(0, e.real_path.size(), e.real_path) == 0 &&
           real_path[e.real_path.size()] == '/';
}

bool exclusion_list_t::matches_exclusion_entry(const entry_t& e, const std::string& path) const {
    if (!e.is_regex)
        return e.text == path;
    if (!e.valid_regex)
        return false;
    try {
        // Only the first match counts, so a pattern that can match nothing
        // ("x*", "^") excludes nothing.
        boost::smatch m;
        return boost::regex_search(path, m, e.regex) && m.length(0) > 0;
    } catch (const std::exception& ex) {
        if (!e.complexity_logged.exchange(true))
            PEL_LOG(LOG_WARNING, "exclusion: pattern " << e.text << " not applied to " << path << " - " << ex.what());
        return false;
    }
}

} // namespace pel

namespace pel {

// The caller's list is copied and the quarantine folder appended; a quarantine already listed
// appears twice.
std::vector<std::string> scan_exclusions(const std::vector<std::string>& excluded) {
    std::vector<std::string> all(excluded);
    all.push_back(values::quarantine());
    return all;
}

} // namespace pel
