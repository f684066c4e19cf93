/*
 * Serves one client connection: serve_connection reads request words from a peer_t and passes each
 * to the handler for its number. A handler reads the rest of the request, logs the raw bytes when
 * RecordRequests is set, works out an answer and encodes it with reply_t. Scans build a verdict
 * from the detector, then apply the [Test] overrides in a fixed order, each seeing the previous
 * result. A handler returning false ends the connection; the record mutex and the cut counters are
 * function statics shared by every connection thread.
 */
#include "session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "detector.h"
#include "wire.h"

namespace sim {
namespace {

const uint32_t cure_option = 0x40;
const uint32_t huge = 0xFFFFFFF0u;
// The stand-in refuses content larger than this instead of allocating it.
const uint64_t max_content = 512ull * 1024 * 1024;

// The mutex keeps concurrent connections' appends from interleaving; the file is reopened per
// request, and an open or write failure silently drops the record.
void record(const options_t& o, const std::string& bytes) {
    if (o.record_file.empty())
        return;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    const int fd = ::open(o.record_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

bool ends_with(const std::string& line, const std::string& end) {
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// The object a threat line names: what comes before its phrase (of two
// phrases that end alike, " probably infected with " and " infected with ",
// the one that starts first).
std::string line_object(const std::string& line) {
    // Takes the earliest position of any phrase, never position 0. E.g. with both phrases as
    // kinds, in "a probably infected with V" the longer phrase starts at 1 and " infected with "
    // at 10, so the object is "a". A line with no phrase comes back whole.
    size_t object_end = std::string::npos;
    for (const threat_kind_t& k : threat_kinds()) {
        const size_t at = line.rfind(k.phrase);
        if (at != std::string::npos && at > 0)
            object_end = std::min(object_end, at);
    }
    return object_end == std::string::npos ? line : line.substr(0, object_end);
}

// Says in the hold folder, by the file `said` holding the path, where the
// scan of `path` is, then waits for the cue to go on (see HoldAfterReadFor).
void hold(const options_t& o, const std::string& path, const char* said) {
    const std::string where = o.hold_dir + "/" + said;
    const std::string go = o.hold_dir + "/go";
    const std::string temp = where + ".tmp";
    // Written under a temporary name and renamed, so a test watching HoldDir never reads a
    // half-written path; if any of this fails the scan goes on without waiting.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const bool written = ::write(fd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
    ::close(fd);
    if (!written || ::rename(temp.c_str(), where.c_str()) != 0)
        return;
    // Polls every 10 ms and proceeds after two minutes regardless; "go" is removed either way, so
    // the next hold waits for a fresh cue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (::access(go.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::unlink(go.c_str());
}

std::vector<std::string> junk(const options_t& o, std::vector<std::string> lines) {
    if (o.line_junk)
        for (std::string& l : lines)
            l += std::string("\r\n\0", 3);
    return lines;
}

// Sends the reply, or only its first half when the test asks for a hang-up.
// Returns false when the connection is to be closed.
bool answer(peer_t& peer, const options_t& o, const std::string& reply) {
    // One counter across all connections and request kinds. With CloseMidReply=2 the first two
    // replies anywhere lose their second half (9 bytes become 4) and end their connection; later
    // replies go whole.
    static std::atomic<uint32_t> cut(0);
    if (o.close_mid_reply && cut.fetch_add(1) < o.close_mid_reply) {
        peer.send(reply.substr(0, reply.size() / 2));
        return false;
    }
    peer.send(reply);
    return true;
}

bool scan_request(peer_t& peer, const options_t& o) {
    const uint32_t options = peer.read_u32();
    peer.read_u32(); // flags
    peer.read_u32(); // 6
    peer.read_u32(); // 0
    peer.read_u32(); // per-file time-out
    // A path over 64 KiB or content over max_content makes read_bytes throw peer_gone_t, ending
    // the connection with no answer.
    const std::string path = peer.read_bytes(64 * 1024);
    const std::string content = peer.read_bytes(max_content);
    record(o, peer.take_received());

    if (o.delay_ms && (o.delay_for.empty() || path.find(o.delay_for) != std::string::npos))
        std::this_thread::sleep_for(std::chrono::milliseconds(o.delay_ms));

    // The daemon cannot tell "no content" from empty content; a cure always
    // works on the content sent.
    const bool content_mode = (options & cure_option) || !content.empty();
    const bool cure = (options & cure_option) != 0;
    verdict_t v;
    std::string cured;
    if (content_mode) {
        detector_t d;
        d.feed(content.data(), content.size());
        describe(path, d, cure, v);
        if (v.cured)
            cured = remove_markers(content);
    } else {
        if (!o.hold_before_read_for.empty() && path.find(o.hold_before_read_for) != std::string::npos)
            hold(o, path, "reading");
        scan_path(path, false, v);
        if (!o.hold_after_read_for.empty() && path.find(o.hold_after_read_for) != std::string::npos)
            hold(o, path, "read");
    }
    // ForceCode replaces only the code; the cured content follows the code's cured bits even when
    // the detector cured nothing.
    if (o.force_code) {
        v.code = o.force_code;
        if (content_mode && (v.code & (0x100 | 0x80000)))
            cured = remove_markers(content);
    }
    // This wipes the whole verdict, so IncurableFor, which needs v.cured, no longer applies after
    // it; CureCodeFor still can.
    if (!o.read_error_for.empty() && path.find(o.read_error_for) != std::string::npos) {
        v = verdict_t();
        v.code = 1;
        cured.clear();
    }
    if (cure && !o.incurable_for.empty() && path.find(o.incurable_for) != std::string::npos && v.cured) {
        v.code &= ~code_cured;
        v.cured = false;
        cured.clear();
        for (std::string& line : v.report)
            if (ends_with(line, " - cured!"))
                line.replace(line.size() - 9, 9, " - incurable");
    }
    // Only the first entry whose text the path holds is used (see the break). Its code replaces
    // the verdict's, " - cured!" lines are dropped, and cured content is recomputed from that code
    // alone.
    for (const auto& forced : o.cure_code_for) {
        if (!cure || path.find(forced.text) == std::string::npos)
            continue;
        v.code = forced.code;
        std::vector<std::string> lines;
        for (const std::string& line : v.report) {
            if (ends_with(line, " - cured!"))
                continue;
            lines.push_back(line);
            if (forced.lines == options_t::cure_lines_t::incurable)
                lines.push_back(line_object(line) + " - incurable");
        }
        if (forced.lines == options_t::cure_lines_t::none) {
            lines.clear();
        } else if (forced.lines == options_t::cure_lines_t::ok) {
            lines.assign(1, path + " - Ok");
        } else if (forced.lines == options_t::cure_lines_t::ok_incurable) {
            lines = {path + " - Ok", path + " - Ok - incurable"};
        } else if (forced.lines == options_t::cure_lines_t::other) {
            // E.g. path "/t/a" and line "/t/a infected with V" give "/t/a2 infected with V"; lines
            // not starting with the path are left alone.
            for (std::string& line : lines)
                if (line.compare(0, path.size(), path) == 0)
                    line.insert(path.size(), "2");
        }
        v.report = lines;
        v.cured = (v.code & (0x100 | 0x80000)) != 0;
        cured = v.cured ? remove_markers(content) : std::string();
        break;
    }
    if (!o.no_report_for.empty() && path.find(o.no_report_for) != std::string::npos)
        v.report.clear();
    if (!o.no_names_for.empty() && path.find(o.no_names_for) != std::string::npos)
        v.viruses.clear();
    const bool send_cured = content_mode && (v.code & (0x100 | 0x80000));

    reply_t r;
    // "list" sends a count of 0xFFFFFFFF with no items; "string" sends one name announced at
    // length huge but followed by three bytes. Both return true, leaving the connection open.
    if (o.absurd == "list") {
        peer.send(r.u32(v.code).u32(0xFFFFFFFFu).data());
        return true;
    }
    if (o.absurd == "string" || (o.absurd == "cured" && !send_cured)) {
        peer.send(r.u32(v.code).u32(1).u32(huge).data() + "abc");
        return true;
    }
    r.u32(v.code).list(junk(o, v.viruses)).list(junk(o, v.report));
    // With cured content to send, "cured" writes the full lists first, then announces a huge
    // length for the content.
    if (o.absurd == "cured") {
        peer.send(r.u32(huge).data() + "abc");
        return true;
    }
    if (send_cured)
        r.bytes(cured);
    if (cure && !o.cut_reply_for.empty() && path.find(o.cut_reply_for) != std::string::npos) {
        peer.send(r.data().substr(0, r.data().size() / 2));
        return false;
    }
    // CutReplyFor above cuts every matching cure; this flag, shared by all connections, lets only
    // the first matching non-cure scan in the process be cut.
    static std::atomic<bool> first_scan_cut(false);
    if (!cure && !o.cut_scan_for.empty() && path.find(o.cut_scan_for) != std::string::npos &&
        !first_scan_cut.exchange(true)) {
        peer.send(r.data().substr(0, r.data().size() / 2));
        return false;
    }
    return answer(peer, o, r.data());
}

bool boot_request(peer_t& peer, const options_t& o) {
    const uint32_t options = peer.read_u32();
    peer.read_u32(); // 0x80000000
    peer.read_u32(); // 2
    peer.read_u32(); // 0
    const std::string device = peer.read_bytes(64 * 1024);
    record(o, peer.take_received());

    reply_t r;
    // The boot reply puts BootFirstWord before the code.
    r.u32(o.boot_first_word);

    verdict_t v;
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    // An unopenable device still gets an answer: the error bit is set and the report names the
    // device and the system's error text.
    if (fd < 0) {
        v.code |= code_error;
        v.report.push_back(device + " - cannot open file with error: " + std::strerror(errno));
    } else {
        char boot[512];
        // Only the first 512 bytes are examined; a failed or empty read feeds the detector
        // nothing.
        const ssize_t n = ::read(fd, boot, sizeof boot);
        ::close(fd);
        detector_t d;
        if (n > 0)
            d.feed(boot, static_cast<size_t>(n));
        describe(device, d, (options & cure_option) != 0, v);
    }
    if (o.absurd == "list") {
        peer.send(r.u32(v.code).u32(0xFFFFFFFFu).data());
        return true;
    }
    // Any Absurd value other than "list", "cured" included, gets the huge string here.
    if (!o.absurd.empty()) {
        peer.send(r.u32(v.code).u32(1).u32(huge).data() + "abc");
        return true;
    }
    r.u32(v.code).list(junk(o, v.report));
    return answer(peer, o, r.data());
}

bool records_request(peer_t& peer, const options_t& o) {
    // This request has no fields after its word, so the record holds only that word.
    record(o, peer.take_received());
    reply_t r;
    if (o.absurd == "list") {
        peer.send(r.u32(0xFFFFFFFFu).data());
        return true;
    }
    if (!o.absurd.empty()) {
        peer.send(r.u32(1).u32(huge).data() + "abc");
        return true;
    }
    r.u32(2).bytes("main.kvb").u32(250000).bytes("daily.kvb").u32(1234);
    return answer(peer, o, r.data());
}

bool idstring_request(peer_t& peer, const options_t& o) {
    record(o, peer.take_received());
    reply_t r;
    if (!o.absurd.empty()) {
        peer.send(r.u32(huge).data() + "abc");
        return true;
    }
    std::string id = "Kavex scanning daemon (stand-in) 8.0";
    if (o.line_junk)
        id += std::string("\r\n\0", 3);
    return answer(peer, o, r.bytes(id).data());
}

bool version_request(peer_t& peer, const options_t& o) {
    record(o, peer.take_received());
    return answer(peer, o, reply_t().u32(o.version).data());
}

} // namespace

void serve_connection(int fd, const options_t& o) {
    peer_t peer(fd, !o.record_file.empty());
    try {
        // False means the client closed between requests; a close in the middle of a request
        // throws peer_gone_t instead.
        for (uint32_t request; peer.read_request_word(request);) {
            bool keep = false;
            switch (request) {
            case 1:
                keep = scan_request(peer, o);
                break;
            case 2:
                keep = version_request(peer, o);
                break;
            case 3:
                keep = records_request(peer, o);
                break;
            case 4:
                keep = idstring_request(peer, o);
                break;
            case 11:
                keep = boot_request(peer, o);
                break;
            // An unknown request word leaves keep false and ends the connection without a reply.
            default:
                break;
            }
            if (!keep)
                break;
        }
    } catch (const peer_gone_t&) {
    }
    ::close(fd);
}

} // namespace sim
