#pragma once
// What the stand-in "finds": the EICAR test string and one marker string per
// kind of threat line, plus a marker that makes a file look like an archive.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Result codes of this stand-in. 0x100000 alone is clean; the client only
// tests for exactly that and for the bits that announce cured content.
const uint32_t code_clean = 0x100000;
const uint32_t code_threat = 0x000001;
const uint32_t code_suspicious = 0x000002;
const uint32_t code_error = 0x000010;
const uint32_t code_cured = 0x000100;

struct threat_kind_t {
    std::string marker;
    std::string phrase; // what follows the path in the report line
    std::string name;   // the virus name
    uint32_t code_bit;
};

const std::vector<threat_kind_t>& threat_kinds();
const std::string& archive_marker();

// Incremental search over a stream of bytes.
class detector_t {
public:
    detector_t();
    void feed(const char* data, size_t size);
    // Indexes into threat_kinds(), in table order.
    std::vector<size_t> found() const;
    bool archive() const { return archive_; }

private:
    void search(const char* data, size_t size);

    std::string tail_;
    std::vector<bool> found_;
    bool archive_;
    size_t overlap_;
};

// The content without any threat marker.
std::string remove_markers(std::string content);

// The answer to one scanned object.
struct verdict_t {
    uint32_t code = code_clean;
    std::vector<std::string> viruses;
    std::vector<std::string> report;
    bool cured = false;
};

// Report lines for an object whose content was searched by the detector.
void describe(const std::string& path, const detector_t& d, bool cure, verdict_t& v);

// Scans a file or directory the way the daemon reads it from disk.
void scan_path(const std::string& path, bool cure, verdict_t& v);

} // namespace sim
