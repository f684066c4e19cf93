#include "conf/conf_words.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "conf/usable_address.h"
#include "conf/usable_path.h"
#include "desktop/lang.h"
#include "log/log_utils.h"

namespace pel {

namespace {

bool absolute_path(const std::string& word) { return word.size() > 1 && word[0] == '/'; }

bool action(const std::string& word) {
    for (const char* known : {"pass", "ignore", "report", "move", "quarantine", "truncate", "delete", "remove", "cure"})
        if (strcasecmp(word.c_str(), known) == 0 && word.size() == std::string(known).size())
            return true;
    return false;
}

std::string folder_of(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    return folder.empty() ? "/" : folder;
}

// A folder where this user may make a new entry.
bool writable_folder(const std::string& folder) {
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// What the command server needs to listen: the bind would fail on anything
// else, and the start with it. What may stand at the path itself is not the
// value's doing: the server replaces a socket an earlier run left there, and
// names anything else in its way.
bool listen_address(const std::string& word) {
    return usable_local_address(word) && writable_folder(folder_of(word.substr(6)));
}

bool level(const std::string& word) {
    try {
        kavex::log::get_level(word);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool facility(const std::string& word) { return kavex::log::is_facility(word); }

bool language(const std::string& word) { return lang_t::find(word) >= 0; }

// The log file is opened at start-up; a folder that is not there would stop
// the start.
bool log_target(const std::string& word) {
    if (word == "syslog")
        return true;
    if (!usable_file_path(word))
        return false;
    struct stat st;
    return stat(folder_of(word).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opened for appending at every start: a file this user may write, or may
// make.
bool own_log_target(const std::string& word) {
    if (word == "syslog")
        return true;
    if (!log_target(word))
        return false;
    struct stat st;
    if (stat(word.c_str(), &st) == 0)
        return !S_ISDIR(st.st_mode) && access(word.c_str(), W_OK) == 0;
    return errno == ENOENT && writable_folder(folder_of(word));
}

} // namespace

conf_word_t packaged_action() { return conf_word_t("report", &action); }

conf_word_t address_word(const std::string& packaged) { return conf_word_t(packaged, &usable_local_address); }

conf_word_t listen_address_word(const std::string& packaged) { return conf_word_t(packaged, &listen_address); }

conf_word_t agent_address_word(const std::string& packaged) { return conf_word_t(packaged, &usable_agent_address); }

conf_word_t path_word(const std::string& packaged) { return conf_word_t(packaged, &absolute_path); }

conf_word_t file_path_word(const std::string& packaged) { return conf_word_t(packaged, &usable_file_path); }

conf_word_t level_word(const std::string& packaged) { return conf_word_t(packaged, &level); }

conf_word_t facility_word(const std::string& packaged) { return conf_word_t(packaged, &facility); }

conf_word_t language_word(const std::string& packaged) { return conf_word_t(packaged, &language); }

conf_word_t log_target_word(const std::string& packaged) { return conf_word_t(packaged, &log_target); }

conf_word_t own_log_target_word(const std::string& packaged) { return conf_word_t(packaged, &own_log_target); }

} // namespace pel
