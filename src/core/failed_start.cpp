#include "core/failed_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gdk/gdk.h>

#include "base/errno_text.h"
#include "base/path_in_way_error.h"
#include "base/scan_path_error.h"
#include "base/setting_error.h"
#include "desktop/lang.h"
#include "log/pel_log.h"

extern char** environ;

namespace pel {

namespace {

// Set only in the image a failed start hands over to; its value is the kind.
const char* const kind_variable = "KAVEX_PEL_FAILED_START";
const char* const kind_words[] = {"other",           "setting", "path", "missing-scan-path", "unreachable-scan-path",
                                  "bad-scan-address"};

struct field_t {
    const char* variable;
    std::string failed_start_t::*member;
};

const field_t fields[] = {
    {"KAVEX_PEL_FAILED_WHERE", &failed_start_t::where},       {"KAVEX_PEL_FAILED_KEY", &failed_start_t::key},
    {"KAVEX_PEL_FAILED_VALUE", &failed_start_t::value},       {"KAVEX_PEL_FAILED_REASON", &failed_start_t::reason},
    {"KAVEX_PEL_FAILED_LANGUAGE", &failed_start_t::language},
};

// Ample for any path or line a person mends by hand, and far below what the
// system allows one string of a program's environment.
const std::string::size_type field_cap = 4096;

const char* const display_variable = "DISPLAY";

// The variable an environment entry ("NAME=value") sets.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The failure's own variables, and DISPLAY: the image gets them from the
// failure, never from what this process had.
bool replaced(const std::string& name) {
    if (name == kind_variable || name == display_variable)
        return true;
    for (const field_t& f : fields)
        if (name == f.variable)
            return true;
    return false;
}

void clear_environment() {
    unsetenv(kind_variable);
    for (const field_t& f : fields)
        unsetenv(f.variable);
}

} // namespace

failed_start_t failed_start_t::of(const std::exception& e) {
    failed_start_t failure;
    failure.reason = e.what();
    if (const setting_error_t* s = dynamic_cast<const setting_error_t*>(&e)) {
        failure.kind = setting;
        failure.where = s->file();
        failure.key = s->key();
        failure.value = s->value();
        failure.reason = s->reason();
    } else if (const path_in_way_error_t* p = dynamic_cast<const path_in_way_error_t*>(&e)) {
        failure.kind = path_in_way;
        failure.where = p->path();
    } else if (const scan_path_error_t* p = dynamic_cast<const scan_path_error_t*>(&e)) {
        failure.where = p->path();
        if (!p->bad_address().empty()) {
            failure.kind = bad_scan_address;
            failure.reason = p->bad_address();
        } else {
            // A folder on the way that is a file leaves the path as missing.
            const bool missing = p->error_number() == ENOENT || p->error_number() == ENOTDIR;
            failure.kind = missing ? missing_scan_path : unreachable_scan_path;
        }
    }
    failure.language = lang_t::all[lang_t::act_lang()].second;
    return failure;
}

void failed_start_t::hand_over(const char* argv0) const {
    std::string display;
    if (GdkDisplay* opened = gdk_display_get_default()) {
        // The display may have been named on the command line rather than in
        // the environment; the fresh image opens the same one.
        display = gdk_display_get_name(opened);
        // The desktop's launch feedback for this start ends here.
        gdk_notify_startup_complete();
    } else if (const char* named = std::getenv(display_variable)) {
        display = named;
    }
    // Nobody would see a box: the log line is all there is to tell.
    if (display.empty())
        return;
    std::vector<std::string> entries = image_environment(environ, display);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    // What the log sinks hold would be lost with this image.
    std::cout.flush();
    std::fflush(nullptr);
    char* const args[] = {const_cast<char*>(argv0 ? argv0 : "kavex-pel"), nullptr};
    ::execve("/proc/self/exe", args, envp.data());
    const int err = errno;
    PEL_LOG(LOG_ERR, "cannot show why the start failed: " << pel_utils::errno_text(err));
}

std::vector<std::string> failed_start_t::image_environment(const char* const* current,
                                                           const std::string& display) const {
    std::vector<std::string> entries;
    for (const char* const* e = current; e && *e; ++e)
        if (!replaced(name_of(*e)))
            entries.push_back(*e);
    entries.push_back(std::string(display_variable) + "=" + display);
    entries.push_back(std::string(kind_variable) + "=" + kind_words[kind]);
    for (const field_t& f : fields)
        entries.push_back(std::string(f.variable) + "=" + (this->*f.member).substr(0, field_cap));
    return entries;
}

bool failed_start_t::in_environment() { return std::getenv(kind_variable) != nullptr; }

failed_start_t failed_start_t::take_from_environment() {
    failed_start_t failure;
    const std::string kind = std::getenv(kind_variable) ? std::getenv(kind_variable) : "";
    for (const kind_t k : {setting, path_in_way, missing_scan_path, unreachable_scan_path, bad_scan_address})
        if (kind == kind_words[k])
            failure.kind = k;
    for (const field_t& f : fields)
        if (const char* value = std::getenv(f.variable))
            failure.*f.member = std::string(value).substr(0, field_cap);
    clear_environment();
    return failure;
}

} // namespace pel
