/*
 * Turns the command line and an INI file into an options_t. It takes -ini= and -a= arguments,
 * reads the file into a flat map keyed "Section/key", then copies the [Daemon] and [Test] entries
 * into the struct. Along the way it converts numbers and yes/no words and rejects values it cannot
 * use. Every failure is a std::runtime_error carrying a user message, so the caller needs a single
 * catch.
 */
#include "options.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sim {
namespace {

// Strips spaces, tabs, CR and LF from both ends; a line of only those gives an empty string, which
// read_ini skips as blank.
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// "[Section]" headers and "key = value" lines; '#' and ';' start comments.
std::map<std::string, std::string> read_ini(const std::string& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot open configuration file " + file);
    std::map<std::string, std::string> values;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            // Without a closing ']' the rest of the line becomes the section name.
            section = trim(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // E.g. "DelayMs = 50" after "[Test]" is stored as "Test/DelayMs" = "50"; a key before any
        // header gets "/key", a repeated key keeps its last value, and '#' or ';' only count as
        // comments at the start of a line.
        values[section + "/" + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// Base 0 lets the text pick its base: "0x1F" gives 31, "010" gives 8, "10" gives 10. Trailing
// characters (as in "12ms") and values above 32 bits fail, and every failure, including those
// stoul throws itself, becomes one message naming the key.
uint32_t number(const std::string& key, const std::string& text) {
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFFFFFFul)
            throw std::invalid_argument(text);
        return static_cast<uint32_t>(v);
    } catch (const std::exception&) {
        throw std::runtime_error("bad number for " + key + ": " + text);
    }
}

// Only these three spellings count as true; anything else, empty included, is false.
bool yes(const std::string& text) { return text == "yes" || text == "true" || text == "1"; }

} // namespace

options_t parse_options(int argc, char** argv) {
    options_t o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 5, "-ini=") == 0)
            o.ini_file = arg.substr(5);
        else if (arg.compare(0, 3, "-a=") == 0)
            o.agent = arg.substr(3);
        else
            throw std::runtime_error("unknown option " + arg);
    }
    if (o.ini_file.empty())
        throw std::runtime_error("usage: kavexd -ini=<file> [-a=<address>]");

    const std::map<std::string, std::string> v = read_ini(o.ini_file);
    auto get = [&v](const std::string& key) {
        auto it = v.find(key);
        return it == v.end() ? std::string() : it->second;
    };
    o.socket_path = get("Daemon/Socket");
    o.pid_file = get("Daemon/PidFile");
    if (o.socket_path.empty())
        throw std::runtime_error("no [Daemon] Socket in " + o.ini_file);
    if (o.pid_file.empty())
        throw std::runtime_error("no [Daemon] PidFile in " + o.ini_file);

    // A numeric switch is converted only when present, so a missing or empty value keeps the
    // default instead of failing in number.
    if (!get("Test/Version").empty())
        o.version = number("Version", get("Test/Version"));
    if (!get("Test/DelayMs").empty())
        o.delay_ms = number("DelayMs", get("Test/DelayMs"));
    if (!get("Test/ForceCode").empty())
        o.force_code = number("ForceCode", get("Test/ForceCode"));
    if (!get("Test/BootFirstWord").empty())
        o.boot_first_word = number("BootFirstWord", get("Test/BootFirstWord"));
    if (!get("Test/OwnerPid").empty())
        o.owner_pid = number("OwnerPid", get("Test/OwnerPid"));
    // A count or a yes/no word: "yes" or "true" sets all 32 bits (no limit), "1" is the count one,
    // "no", "false" and empty keep 0, and any other text must be a number, e.g. "3" cuts three
    // replies.
    const std::string cut = get("Test/CloseMidReply");
    if (yes(cut) && cut != "1")
        o.close_mid_reply = 0xFFFFFFFFu;
    else if (!cut.empty() && cut != "no" && cut != "false")
        o.close_mid_reply = number("CloseMidReply", cut);
    o.line_junk = yes(get("Test/LineJunk"));
    o.absurd = get("Test/Absurd");
    if (!o.absurd.empty() && o.absurd != "string" && o.absurd != "list" && o.absurd != "cured")
        throw std::runtime_error("Absurd must be string, list or cured");
    o.record_file = get("Test/RecordRequests");
    o.read_error_for = get("Test/ReadErrorFor");
    o.no_report_for = get("Test/NoReportFor");
    o.no_names_for = get("Test/NoNamesFor");
    o.incurable_for = get("Test/IncurableFor");
    o.cut_reply_for = get("Test/CutReplyFor");
    o.cut_scan_for = get("Test/CutScanFor");
    o.delay_for = get("Test/DelayFor");
    o.hold_after_read_for = get("Test/HoldAfterReadFor");
    o.hold_dir = get("Test/HoldDir");
    // The hold switches need a folder for their signal files, so naming one without HoldDir fails
    // at startup rather than when a scan reaches it.
    if (!o.hold_after_read_for.empty() && o.hold_dir.empty())
        throw std::runtime_error("HoldAfterReadFor wants a HoldDir");
    o.hold_before_read_for = get("Test/HoldBeforeReadFor");
    if (!o.hold_before_read_for.empty() && o.hold_dir.empty())
        throw std::runtime_error("HoldBeforeReadFor wants a HoldDir");
    {
        // Items are whitespace-separated. "virus=0x100/ok" gives text "virus", code 256 and lines
        // ok. With no slash, slash is npos, substr clamps the length so the code runs to the
        // item's end, and the lines default to threats. An empty TEXT or CODE fails.
        std::istringstream items(get("Test/CureCodeFor"));
        for (std::string item; items >> item;) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::runtime_error("CureCodeFor wants TEXT=CODE[/LINES] items: " + item);
            const size_t slash = item.find('/', eq);
            const std::string lines = slash == std::string::npos ? "threats" : item.substr(slash + 1);
            options_t::cure_code_t forced{item.substr(0, eq),
                                          number("CureCodeFor", item.substr(eq + 1, slash - eq - 1)),
                                          options_t::cure_lines_t::threats};
            if (lines == "none")
                forced.lines = options_t::cure_lines_t::none;
            else if (lines == "ok")
                forced.lines = options_t::cure_lines_t::ok;
            else if (lines == "incurable")
                forced.lines = options_t::cure_lines_t::incurable;
            else if (lines == "okincurable")
                forced.lines = options_t::cure_lines_t::ok_incurable;
            else if (lines == "other")
                forced.lines = options_t::cure_lines_t::other;
            else if (lines != "threats")
                throw std::runtime_error(
                    "CureCodeFor lines must be threats, none, ok, incurable, okincurable or other: " + item);
            o.cure_code_for.push_back(forced);
        }
    }
    o.broken_start = yes(get("Test/BrokenStart"));
    o.starts_file = get("Test/RecordStarts");
    o.hold_until = get("Test/HoldUntil");
    o.close_output = yes(get("Test/CloseOutput"));
    o.die_when = get("Test/DieWhen");
    return o;
}

} // namespace sim
