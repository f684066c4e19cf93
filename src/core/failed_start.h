#pragma once
// Why start-up failed, in the terms a person can act on, and its hand-over
// to a fresh image of the program that tells the person.
//
// A start that fails leaves half-built objects behind: threads, a tray icon
// that can be clicked, queued jobs, pop-ups. None of them may act while the
// person reads why the program did not start, so the failed process does not
// show the message itself: it replaces itself (same process, same exit
// status) with a fresh image of the program that only shows it.
#include <exception>
#include <string>
#include <vector>

namespace pel {

struct failed_start_t {
    enum kind_t {
        // Only the failure's own text is known.
        other,
        // A setting of a file holds a value the program cannot use.
        setting,
        // Something else lies where the program keeps a file or folder.
        path_in_way,
        // A path the command line asked to scan does not exist.
        missing_scan_path,
        // A path the command line asked to scan cannot be reached.
        unreachable_scan_path,
        // A file address the command line asked to scan names no file.
        bad_scan_address,
    };

    // What the failure tells of itself, and the interface language start-up
    // had chosen.
    static failed_start_t of(const std::exception& e);

    // Replaces the process with a fresh image of the program that shows the
    // failure, when there is a display to show it on. Returns only when there
    // is none, or when the image cannot be started (which is logged).
    void hand_over(const char* argv0) const;

    // How the failure travels to that image: in its environment, each text
    // cut at 4096 bytes. The image's environment is `current` (this
    // process's, as a NULL-terminated array) without any entry the failure
    // travels in, with DISPLAY set to `display` and the failure's entries
    // added. It is built apart: this process's own environment stays as it
    // is, since threads of the failed start may still read it.
    std::vector<std::string> image_environment(const char* const* current, const std::string& display) const;
    // In the image, before it starts any thread: taken out, the failure is
    // gone from the environment, so that nothing started later inherits it.
    static bool in_environment();
    static failed_start_t take_from_environment();

    kind_t kind = other;
    // The settings file, the path in the way, or the path to scan.
    std::string where;
    std::string key;
    std::string value;
    // The failure's own text, as the log has it; for a file address that
    // names no file, why.
    std::string reason;
    std::string language;
};

} // namespace pel
