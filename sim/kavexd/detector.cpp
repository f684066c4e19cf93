/*
 * Finds fixed test markers in file content and turns them into scan verdicts. scan_path reads a
 * file in 256 KiB pieces, or walks a directory, and feeds each piece to a detector_t. The detector
 * sets one flag per threat_kinds() entry plus an archive flag, and carries the end of each piece
 * into the next so that a marker split across reads is still seen. describe() then turns those
 * flags into report lines, virus names and code bits, appended to one verdict_t that a directory
 * walk shares across all its files.
 */
#include "detector.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

// Table order fixes the order of found() and of the report lines. Each entry's code_bit is ORed
// into the verdict, and its phrase follows the object's path in the report.
const std::vector<threat_kind_t>& threat_kinds() {
    // The EICAR string is put together at run time so that this source file
    // itself does not look like a test virus to a scanner.
    static const std::vector<threat_kind_t> kinds = {
        {std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*", " infected with ",
         "EICAR Test File (NOT a Virus!)", code_threat},
        {"KAVEX-TEST-INFECTED", " infected with ", "Test.Kavex.Virus", code_threat},
        {"KAVEX-TEST-PROBABLY", " probably infected with ", "Test.Kavex.Suspect", code_suspicious},
        {"KAVEX-TEST-MODIFICATION", " infected with modification of ", "Test.Kavex.Virus", code_suspicious},
        {"KAVEX-TEST-ADWARE", " contains an advertising software", "Test.Kavex.Adware", code_threat},
        {"KAVEX-TEST-DIALER", " contains a dialer program", "Test.Kavex.Dialer", code_threat},
        {"KAVEX-TEST-JOKE", " contains a joke (hoax) program", "Test.Kavex.Joke", code_threat},
        {"KAVEX-TEST-RISKWARE", " contains a potentially dangerous software", "Test.Kavex.Riskware", code_threat},
        {"KAVEX-TEST-HACKTOOL", " contains an intrusion tool", "Test.Kavex.Hacktool", code_threat},
    };
    return kinds;
}

const std::string& archive_marker() {
    static const std::string marker = "KAVEX-TEST-ARCHIVE";
    return marker;
}

// overlap_ ends as the length of the longest marker, the archive marker included. A marker split
// by a read boundary has at most overlap_ - 1 bytes in the earlier piece, and that is what feed()
// keeps.
detector_t::detector_t() : found_(threat_kinds().size(), false), archive_(false), overlap_(archive_marker().size()) {
    for (const threat_kind_t& k : threat_kinds())
        overlap_ = std::max(overlap_, k.marker.size());
}

void detector_t::search(const char* data, size_t size) {
    // Every marker starts with one of two prefixes: look for those (two
    // passes over the data, not one per marker), then see which marker it is.
    const auto& kinds = threat_kinds();
    // Built once, at the first call. The archive marker also begins with the first prefix; the
    // second prefix is the first eight characters of the table's first marker.
    static const std::string prefixes[] = {"KAVEX-TEST-", kinds[0].marker.substr(0, 8)};
    for (const std::string& prefix : prefixes) {
        const char* p = data;
        const char* end = data + size;
        while (const void* hit = ::memmem(p, static_cast<size_t>(end - p), prefix.data(), prefix.size())) {
            const char* at = static_cast<const char*>(hit);
            // A prefix near the end of the buffer may be a cut marker. room keeps memcmp from
            // reading past the end, and the seam search in feed() finds the whole marker later.
            const size_t room = static_cast<size_t>(end - at);
            for (size_t i = 0; i < kinds.size(); ++i)
                if (!found_[i] && kinds[i].marker.size() <= room &&
                    std::memcmp(at, kinds[i].marker.data(), kinds[i].marker.size()) == 0)
                    found_[i] = true;
            const std::string& a = archive_marker();
            if (!archive_ && a.size() <= room && std::memcmp(at, a.data(), a.size()) == 0)
                archive_ = true;
            p = at + 1;
        }
    }
}

// A marker lying wholly in the tail, or in the seam's new bytes, is found again by the second
// search; found flags only ever turn on, so this costs time but does no harm.
void detector_t::feed(const char* data, size_t size) {
    // A marker split between two reads sits in the end of the previous piece
    // and the start of this one; search that seam, then the piece itself.
    if (!tail_.empty()) {
        std::string seam = tail_;
        seam.append(data, std::min(size, overlap_ - 1));
        search(seam.data(), seam.size());
    }
    search(data, size);
    // The tail always ends as the stream's last min(total, overlap_ - 1) bytes. With overlap_ 20,
    // a 5-byte piece after a 19-byte tail makes 24 bytes, and the first 5 are erased. A piece of
    // 19 bytes or more replaces the tail with its own end.
    if (size >= overlap_ - 1) {
        tail_.assign(data + size - (overlap_ - 1), overlap_ - 1);
    } else {
        tail_.append(data, size);
        if (tail_.size() > overlap_ - 1)
            tail_.erase(0, tail_.size() - (overlap_ - 1));
    }
}

std::vector<size_t> detector_t::found() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < found_.size(); ++i)
        if (found_[i])
            out.push_back(i);
    return out;
}

// Each marker is searched from the start again after every erase, so an occurrence of the same
// marker formed by joining the text around an erased one is removed too. The archive marker stays.
std::string remove_markers(std::string content) {
    for (const threat_kind_t& k : threat_kinds())
        for (size_t pos; (pos = content.find(k.marker)) != std::string::npos;)
            content.erase(pos, k.marker.size());
    return content;
}

namespace {

// For example, "/tmp/a infected with Test.Kavex.Virus", or "/tmp/a contains a dialer program
// Test.Kavex.Dialer".
std::string threat_line(const std::string& object, const threat_kind_t& k) {
    // Lines of the "contains ..." kinds carry the name after a blank.
    if (k.phrase.back() == ' ')
        return object + k.phrase + k.name;
    return object + k.phrase + " " + k.name;
}

} // namespace

// Appends to v without clearing it and ORs bits into v.code, which keeps code_clean: a cured EICAR
// string gives 0x100000 | 0x1 | 0x100 = 0x100101. An archive yields its own line, then the inner
// archive's, then the threats or a clean readme two levels down, then a clean notes line one level
// down.
void describe(const std::string& path, const detector_t& d, bool cure, verdict_t& v) {
    const std::vector<size_t> found = d.found();
    const auto& kinds = threat_kinds();
    std::string prefix;
    std::string object = path;
    if (d.archive()) {
        // An archive holding an archive: the threats sit two levels down.
        v.report.push_back(path + " - archive ZIP");
        v.report.push_back(">" + path + "/inner.zip - archive ZIP");
        prefix = ">>";
        object = path + "/inner.zip/member.exe";
        if (found.empty())
            v.report.push_back(">>" + path + "/inner.zip/readme.txt - Ok");
    }
    for (size_t i : found) {
        v.code |= kinds[i].code_bit;
        v.viruses.push_back(kinds[i].name);
        v.report.push_back(prefix + threat_line(object, kinds[i]));
        if (cure)
            v.report.push_back(prefix + object + " - cured!");
    }
    if (d.archive())
        v.report.push_back(">" + path + "/notes.txt - Ok");
    else if (found.empty())
        v.report.push_back(path + " - Ok");
    if (cure && !found.empty()) {
        v.code |= code_cured;
        v.cured = true;
    }
}

namespace {

void scan_directory(const std::string& path, bool cure, verdict_t& v);

void scan_file(const std::string& path, bool cure, verdict_t& v) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        // Saved first, because the stat below may change errno. A directory that cannot be opened
        // as a file is walked instead.
        const int err = errno;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            scan_directory(path, cure, v);
            return;
        }
        v.code |= code_error;
        v.report.push_back(path + " - cannot open file with error: " + std::strerror(err));
        return;
    }
    const bool have_stat = ::fstat(fd, &st) == 0;
    if (have_stat && S_ISDIR(st.st_mode)) {
        ::close(fd);
        scan_directory(path, cure, v);
        return;
    }
    detector_t d;
    // One buffer per thread, kept off the stack. A nested scan runs only through scan_directory
    // before this loop starts, so it never overwrites data that is still in use.
    static thread_local char buf[256 * 1024];
    // A regular file is read up to the size it had when opened, which spares
    // the extra read that would only report its end.
    const bool sized = have_stat && S_ISREG(st.st_mode);
    // A file that grows after it is opened is read only up to its first size; one that shrinks
    // stops at a zero-byte read.
    uint64_t left = sized ? static_cast<uint64_t>(st.st_size) : 0;
    for (;;) {
        size_t want = sizeof buf;
        if (sized) {
            if (left == 0)
                break;
            want = static_cast<size_t>(std::min<uint64_t>(left, sizeof buf));
        }
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            v.code |= code_error;
            v.report.push_back(path + " - read error!");
            return;
        }
        if (n == 0)
            break;
        d.feed(buf, static_cast<size_t>(n));
        if (sized)
            left -= static_cast<uint64_t>(n);
    }
    ::close(fd);
    describe(path, d, cure, v);
}

// errno is tested right after opendir fails. Names are collected and the directory is closed
// before recursing, so no handle stays open down the tree. lstat reports links without following
// them; entries it fails on, or of other types, are passed over silently.
void scan_directory(const std::string& path, bool cure, verdict_t& v) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        v.code |= code_error;
        if (errno == EACCES)
            v.report.push_back(path + " - scanning of this object is aborted (Permission denied)");
        else
            v.report.push_back(path + " - scanning of this object is aborted");
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string child = path + (path.back() == '/' ? "" : "/") + name;
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            scan_directory(child, cure, v);
        else if (S_ISREG(st.st_mode))
            scan_file(child, cure, v);
        else if (S_ISLNK(st.st_mode))
            v.report.push_back(child + " - is a link, skipped");
    }
}

} // namespace

// A top-level link is followed by open, unlike the links met inside a directory walk.
void scan_path(const std::string& path, bool cure, verdict_t& v) { scan_file(path, cure, v); }

} // namespace sim
