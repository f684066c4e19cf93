#pragma once
// One file in the quarantine, or on its way into it, with the record its
// information file holds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pel {

class qu_file_t {
public:
    struct qu_file_status_t {
        int64_t time = 0;
        std::string quarantine_name;
        std::string original_name;
        uint32_t mode = 0;
        uint32_t uid = 0;
        uint32_t gid = 0;
        std::vector<std::string> virus_list;
        std::vector<std::pair<std::string, std::string>> ext_virus_list;
        std::string process;
        uint32_t p_uid = 0;
        uint32_t p_gid = 0;
        std::string type;
        std::string state;
        std::string report;
        // When the file reached the store, which may be long after `time`
        // (a copy kept elsewhere while the store could not take it); 0
        // where the information does not say (written by an older version
        // or by another program).
        int64_t arrival = 0;
        // Root's program took the file from its place and keeps its own
        // record of that (a Move, or a Delete's backup it made): only such
        // a file can go back through root. Written only when set, as
        // "taken_by_root = 1"; a forged mark only makes root refuse.
        bool taken_by_root = false;
        // The information gives no date of the entry: its "time" line is
        // missing or no number, or its "arrival" line is there and no
        // number, or there is no information at all. `time` is then none of
        // the entry's.
        bool date_unknown = false;
        // Not all of the information was read: a date as above, or a number
        // that stopped the reading and left what follows at its defaults.
        // What such a record says is shown, but it never makes the entry
        // old.
        bool read_in_part = false;
    };

    qu_file_t() = default;
    // The record of an existing regular file: at its own place
    // (in_quarantine false) or in the store, where its information file is
    // read over the defaults. Throws when the file cannot be examined or is
    // not a regular file; a bad information file is only reported.
    qu_file_t(const std::string& path, bool in_quarantine);

    // time = now; mode, owner, group and size from the file itself (links
    // are not followed).
    void set_default_info(const std::string& path);
    // Reads an information file over the record (see read_info_file_text):
    // throws where it could not be read whole. Where there is none, or it
    // cannot be opened, the record keeps its defaults, of no known date.
    void set_info_from_file(const std::string& info_path);
    // Gives the file at current_path the stored mode, owner and group;
    // failures are reported and do not stop.
    void apply_info();
    std::string get_info_file_name() const;

    const std::string& get_current_path() const { return current_path; }
    uint64_t size() const { return size_; }

    qu_file_status_t status;
    std::string current_path;

private:
    uint64_t size_ = 0;
};

} // namespace pel
