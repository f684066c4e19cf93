#pragma once
// What one scan asks of the daemon and of the path walk.
#include <cstdint>
#include <string>

#include <boost/function.hpp>

class kavexd_settings_t {
public:
    typedef boost::function<bool(const std::string&)> predicate_t;

    kavexd_settings_t();
    kavexd_settings_t(const kavexd_settings_t& other);
    kavexd_settings_t& operator=(const kavexd_settings_t& other) = default;
    ~kavexd_settings_t();

    // The default of every predicate: nothing is excluded, nothing is remote.
    static bool not_excluded(const std::string& path);

    bool scan_switch_1;     // flag bit 0x00200000 when set, 0x00400000 when clear
    bool scan_switch_2;     // flag bit 0x00800000 when set, 0x01000000 when clear
    bool follow_links;      // descend into links to directories found in directories
    uint64_t file_timeout;  // low 32 bits travel in every scan request
    uint64_t max_file_size; // bytes; 0 means no limit
    predicate_t is_excluded;
    predicate_t is_remote;
    predicate_t is_selected_remote;
};
