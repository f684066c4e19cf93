#pragma once
// Command line and configuration of the stand-in daemon.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct options_t {
    std::string ini_file;
    std::string agent;       // -a=<address>; accepted and otherwise unused
    std::string socket_path; // [Daemon] Socket
    std::string pid_file;    // [Daemon] PidFile

    // [Test] switches, for tests and benchmarks only.
    uint32_t version = 800;
    unsigned delay_ms = 0;        // DelayMs: wait this long before answering each scan
    std::string delay_for;        // DelayFor: only a scan whose path holds this text waits
    uint32_t close_mid_reply = 0; // CloseMidReply: cut this many replies in half, then hang up
    std::string absurd;           // Absurd: "string", "list" or "cured" announce a huge length
                                  // (the connection stays open, as a confused daemon would keep it)
    std::string record_file;      // RecordRequests: append every request's bytes here
    bool line_junk = false;       // LineJunk: CR, LF and NUL after every line and name
    uint32_t force_code = 0;      // ForceCode: answer every scan with this code
    std::string read_error_for;   // ReadErrorFor: answer a scan whose path holds this text
                                  // with code 1 and no report lines
    std::string no_report_for;    // NoReportFor: answer a scan whose path holds this text
                                  // with its verdict's code and no report lines
    std::string incurable_for;    // IncurableFor: answer a cure whose path holds this text as
                                  // for a threat that cannot be cured: its lines, each
                                  // followed by " - incurable", no cured content
    std::string no_names_for;     // NoNamesFor: answer a scan whose path holds this text
                                  // with no virus names
    // CureCodeFor: "TEXT=CODE[/LINES] ..." answers a cure whose path holds
    // TEXT with CODE, the cured content only when CODE has a cured bit (0x100
    // or 0x80000), and the lines LINES names:
    //   threats    its threat lines alone, no " - cured!" line (the default)
    //   none       no line at all
    //   ok         the one line "<path> - Ok"
    //   incurable  its threat lines, each with "<object> - incurable" after it
    //   okincurable  the two lines "<path> - Ok" and "<path> - Ok - incurable"
    //   other      its threat lines said of another object, the path with
    //              "2" after it
    enum class cure_lines_t { threats, none, ok, incurable, ok_incurable, other };
    struct cure_code_t {
        std::string text;
        uint32_t code;
        cure_lines_t lines;
    };
    std::vector<cure_code_t> cure_code_for;
    std::string cut_reply_for; // CutReplyFor: send half the reply to a cure whose path
                               // holds this text, then hang up
    std::string cut_scan_for;  // CutScanFor: send half the reply to the first scan whose
                               // path holds this text, then hang up; answer the later
                               // ones whole
    // HoldAfterReadFor, HoldDir: a scan whose path holds this text, once it
    // has read the file, says so by making the file "read" in HoldDir
    // (holding the path), then answers only once the file "go" is there
    // (which it removes), or after two minutes: a test changes the file
    // between the daemon's read and its answer.
    std::string hold_after_read_for;
    // HoldBeforeReadFor: the same before the file is read, the file
    // "reading" saying so: a test changes what the path leads to after the
    // walk looked at the file and before the daemon reads it.
    std::string hold_before_read_for;
    std::string hold_dir;
    uint32_t boot_first_word = 0; // BootFirstWord: first word of the boot-record reply
    uint32_t owner_pid = 0;       // OwnerPid: end when this process is gone
    bool broken_start = false;    // BrokenStart: print two lines and exit 1 instead of starting
    std::string starts_file;      // RecordStarts: append each start's arguments here, one line a start
    std::string hold_until;       // HoldUntil: start only once this file exists (the start is recorded first)
    bool close_output = false;    // CloseOutput: the start closes its standard output and error at
                                  // once, as a daemon that redirects them early does
    std::string die_when;         // DieWhen: once this file exists, remove it and end as a crash
                                  // ends a daemon (socket and pid file left behind)
};

// Parses "-ini=<file>" and "-a=<address>", then reads the INI file.
// Throws std::runtime_error with a message for the user.
options_t parse_options(int argc, char** argv);

} // namespace sim
