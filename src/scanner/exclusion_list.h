#pragma once
// The test behind every exclusion of a scan. An entry excludes a path when
// it is "/" (every path whose real path exists), when the path's real path
// lies below the entry's, when it equals the path as written, or, for an
// entry "regex:<pattern>", when the pattern finds a non-empty first match in
// the path as written. The entries are prepared once per scan: the walk asks
// for every file.
#include <memory>
#include <string>
#include <vector>

namespace pel {

class exclusion_list_t {
public:
    explicit exclusion_list_t(const std::vector<std::string>& entries);
    ~exclusion_list_t();
    exclusion_list_t(const exclusion_list_t&) = delete;
    exclusion_list_t& operator=(const exclusion_list_t&) = delete;

    // Any thread. Never throws for an odd entry or path: an invalid pattern
    // was left out (and logged) when the list was made, and a pattern too
    // complex for the matcher on some path counts as no match (logged once).
    bool is_path_excluded(const std::string& path) const;

private:
    struct entry_t;
    bool is_under_entry(const entry_t& e, const std::string& real_path) const;
    bool matches_exclusion_entry(const entry_t& e, const std::string& path) const;

    std::vector<std::unique_ptr<entry_t>> entries_;
};

// What every scan leaves out, whoever asked for it: the caller's
// exclusions, and the program's own quarantine folder. The files kept there
// are threats on purpose; reported, they would be acted on like any other,
// and a delete or a move would put them back into the quarantine under a new
// name whose original place is the quarantine itself, losing the way back to
// where they came from.
std::vector<std::string> scan_exclusions(const std::vector<std::string>& excluded);

} // namespace pel
