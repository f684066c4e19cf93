#include "core/failed_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gdk/gdk.h>

#include "base/errno_text.h"
#include "base/path_in_way_error.h"
#include "base/setting_error.h"
#include "desktop/lang.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Set only in the image a failed start hands over to; its value is the kind.
const char* const kind_variable = "KAVEX_PEL_FAILED_START";
const char* const kind_words[] = {"other", "setting", "path"};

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
    }
    failure.language = lang_t::all[lang_t::act_lang()].second;
    return failure;
}

void failed_start_t::hand_over(const char* argv0) const {
    if (GdkDisplay* display = gdk_display_get_default()) {
        // The display may have been named on the command line rather than in
        // the environment; the fresh image opens the same one.
        setenv("DISPLAY", gdk_display_get_name(display), 1);
        // The desktop's launch feedback for this start ends here.
        gdk_notify_startup_complete();
    }
    // Nobody would see a box: the log line is all there is to tell.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    put_in_environment();
    // What the log sinks hold would be lost with this image.
    std::cout.flush();
    std::fflush(nullptr);
    char* const args[] = {const_cast<char*>(argv0 ? argv0 : "kavex-pel"), nullptr};
    ::execv("/proc/self/exe", args);
    const int err = errno;
    clear_environment();
    PEL_LOG(LOG_ERR, "cannot show why the start failed: " << pel_utils::errno_text(err));
}

void failed_start_t::put_in_environment() const {
    setenv(kind_variable, kind_words[kind], 1);
    for (const field_t& f : fields)
        setenv(f.variable, (this->*f.member).substr(0, field_cap).c_str(), 1);
}

bool failed_start_t::in_environment() { return std::getenv(kind_variable) != nullptr; }

failed_start_t failed_start_t::take_from_environment() {
    failed_start_t failure;
    const std::string kind = std::getenv(kind_variable) ? std::getenv(kind_variable) : "";
    if (kind == kind_words[setting])
        failure.kind = setting;
    else if (kind == kind_words[path_in_way])
        failure.kind = path_in_way;
    for (const field_t& f : fields)
        if (const char* value = std::getenv(f.variable))
            failure.*f.member = std::string(value).substr(0, field_cap);
    clear_environment();
    return failure;
}

} // namespace pel
