#pragma once
// Start-ups that fail, each in a home of its own: what spoils the home, what
// the message box then says and what the log says.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_homes.h"

namespace failed_start_test {

// How a case spoils the per-user folder (its path given) before the start.
typedef std::function<void(const std::string& dir)> spoil_t;

// The text with "~" put back into the per-user folder's path.
inline std::string in_dir(std::string text, const std::string& dir) {
    for (std::string::size_type at; (at = text.find('~')) != std::string::npos;)
        text.replace(at, 1, dir);
    return text;
}

// Lines added to a settings file; "~" stands for the per-user folder.
inline spoil_t add_to(const std::string& file, const std::string& lines) {
    return
        [file, lines](const std::string& dir) { std::ofstream(dir + "/" + file, std::ios::app) << in_dir(lines, dir); };
}

// A plain file where the program keeps a file or folder of its own.
inline spoil_t file_at(const std::string& name) {
    return [name](const std::string& dir) {
        const std::string path = name.empty() ? dir : dir + "/" + name;
        std::system(("rm -rf '" + path + "'").c_str());
        std::ofstream(path) << "not the program's\n";
    };
}

struct case_t {
    const char* name;
    std::vector<std::string> args;
    spoil_t spoil;
    // What the box's second text says, and what the log says; "~" stands for
    // the per-user folder.
    std::vector<std::string> told;
    std::string logged;
    // What the box says first.
    const char* headline = "Kavex for Linux could not start";
};

// Not the user's first start, and with fresh bases: start-up runs no schedule
// script, no monitor start and no update before it fails as the case makes it.
struct failing_home_t : app_test::quiet_home_t {
    explicit failing_home_t(const case_t& c) {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\n";
        ::mkdir(bases().c_str(), 0700);
        std::ofstream(bases() + "/base001.vdb") << "bases";
        std::ofstream(bases() + "/timestamp") << time(nullptr) << "\n";
        if (c.spoil)
            c.spoil(kavex_dir());
    }
    std::string bases() const { return kavex_dir() + "/bases"; }
    std::string in_home(const std::string& text) const { return in_dir(text, kavex_dir()); }
};

// A word the settings window cannot show, a level the log does not know,
// and a file where the command socket belongs.
const case_t settings_and_socket[] = {
    {"an unknown action in the main settings",
     {},
     add_to("kavex-pel.conf", "ScannerInfectedFiles = explode\n"),
     {"The file ~/kavex-pel.conf holds a setting", "\n\nScannerInfectedFiles = explode\n\n",
      "Correct this line or remove it from the file, then start Kavex for Linux again.",
      "unknown action:explode for combobox"},
     "~/kavex-pel.conf: ScannerInfectedFiles = explode: unknown action:explode for combobox"},
    {"an unknown action in the monitor's settings",
     {},
     add_to("kavex-warlin.conf", "InfectedFiles = explode\n"),
     {"The file ~/kavex-warlin.conf holds a setting", "\n\nInfectedFiles = explode\n\n",
      "Correct this line or remove it"},
     "~/kavex-warlin.conf: InfectedFiles = explode: unknown action:explode for combobox"},
    {"an unknown log level in the main settings",
     {},
     add_to("kavex-pel.conf", "Level = loud\n"),
     {"The file ~/kavex-pel.conf holds a setting", "\n\nLevel = loud\n\n", "Correct this line or remove it",
      "unknown log level:loud"},
     "~/kavex-pel.conf: Level = loud: unknown log level:loud"},
    {"a plain file where the command socket belongs",
     {},
     file_at(".kavex-pel"),
     {"of its own at ~/.kavex-pel, but something else is in the way there.",
      "Move or remove it, then start Kavex for Linux again."},
     "cannot listen at ~/.kavex-pel: something else is in the way"},
};

const case_t other_failures[] = {
    {"a log file that cannot be opened",
     {},
     add_to("kavex-pel.conf", "Log = ~/no-such-folder/kavex-pel.log\n"),
     {"\n\nLog = ~/no-such-folder/kavex-pel.log\n\n", "No such file or directory"},
     ""},
    {"an unknown system log priority",
     {},
     add_to("kavex-pel.conf", "Log = syslog\nSyslogPriority = loud\n"),
     {"The file ~/kavex-pel.conf holds a setting", "\n\nSyslogPriority = loud\n\n", "unknown log level:loud"},
     ""},
    {"a plain file where the bases folder belongs",
     {},
     file_at("bases"),
     {"of its own at ~/bases, but something else is in the way there."},
     ""},
    {"a plain file where the per-user folder belongs",
     {},
     file_at(""),
     {"of its own at ~, but something else is in the way there."},
     ""},
    {"an unknown log level on the command line",
     {"-d", "foo"},
     {},
     {"Start-up stopped on this error:\n\nunknown log level:foo\n\n",
      "Remedy its cause, then start Kavex for Linux again."},
     ""},
};

// Paths to scan that cannot be found: a fault of the request, told as such
// whether or not the program runs; "~" in an argument stands for the
// per-user folder.
const char* const cannot_scan = "Kavex for Linux cannot scan this path";
// A clean "doc.pdf" in the per-user folder.
inline void clean_sibling(const std::string& dir) { std::ofstream(dir + "/doc.pdf") << "nothing to see\n"; }
const case_t scan_path_failures[] = {
    {"a path to scan that does not exist",
     {"--scan", "/no/such/path"},
     {},
     {"/no/such/path does not exist.\n\nNothing was scanned. Check the path, then ask for the scan again."},
     "",
     cannot_scan},
    {"a file URI to scan whose file does not exist",
     {"--scan", "file:///no/such%20file"},
     {},
     {"/no/such file does not exist."},
     "",
     cannot_scan},
    {"a path to scan below a file",
     {"--scan", "/etc/passwd/x"},
     {},
     {"/etc/passwd/x does not exist."},
     "",
     cannot_scan},
    // A name is taken as given: one that ends in a blank or a line break is
    // not its clean sibling without it, and the box shows those ends.
    {"a name to scan ending in a blank, beside one without",
     {"--scan", "~/doc.pdf "},
     clean_sibling,
     {"~/doc.pdf\\x20 does not exist.\n\nNothing was scanned."},
     "",
     cannot_scan},
    {"a file URI to scan whose name ends in a blank, beside one without",
     {"--scan", "file://~/doc.pdf%20"},
     clean_sibling,
     {"~/doc.pdf\\x20 does not exist."},
     "",
     cannot_scan},
    {"a name to scan ending in a line break, beside one without",
     {"--scan", "~/doc.pdf\n"},
     clean_sibling,
     {"~/doc.pdf\\n does not exist."},
     "",
     cannot_scan},
    // A file address that names no file is refused, saying which and why:
    // no other name is scanned in its place.
    {"a file address to scan with a malformed escape",
     {"--scan", "file://~/a%zzb"},
     [](const std::string& dir) { std::ofstream(dir + "/ab") << "read as this\n"; },
     {"file://~/a%zzb is not a file address Kavex for Linux can read: \"%zz\" is no escape: a percent sign must be "
      "followed by two hexadecimal digits.\n\nNothing was scanned. Check the address, then ask for the scan again."},
     "",
     cannot_scan},
    {"a file address to scan with an escape for a zero byte",
     {"--scan", "file://~/a%00b"},
     [](const std::string& dir) { std::ofstream(dir + "/ab") << "read as this\n"; },
     {"file://~/a%00b is not a file address Kavex for Linux can read: \"%00\" stands for a zero byte"},
     "",
     cannot_scan},
    {"a file address of another computer",
     {"--scan", "file://host~/doc.pdf"},
     clean_sibling,
     {"file://host~/doc.pdf is not a file address Kavex for Linux can read: only a file:/// address names a file "
      "of this computer."},
     "",
     cannot_scan},
    {"a path to scan through a link that leads to itself",
     {"--scan", "~/loop/x"},
     [](const std::string& dir) { ::symlink("loop", (dir + "/loop").c_str()); },
     {"~/loop/x cannot be reached.\n\nNothing was scanned.", "Details: ~/loop/x - Too many levels of symbolic links"},
     "",
     cannot_scan},
};

} // namespace failed_start_test
