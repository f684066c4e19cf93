#include "conf/conf_words.h"

#include <strings.h>
#include <sys/stat.h>

#include <exception>

#include "log/log_utils.h"

namespace pel {

namespace {

bool absolute_path(const std::string& word) { return word.size() > 1 && word[0] == '/'; }

bool starts_with(const std::string& word, const std::string& prefix) {
    return word.compare(0, prefix.size(), prefix) == 0;
}

bool action(const std::string& word) {
    for (const char* known : {"pass", "ignore", "report", "move", "quarantine", "truncate", "delete", "remove", "cure"})
        if (strcasecmp(word.c_str(), known) == 0 && word.size() == std::string(known).size())
            return true;
    return false;
}

bool address(const std::string& word) { return starts_with(word, "local:") && absolute_path(word.substr(6)); }

bool agent_address(const std::string& word) {
    if (starts_with(word, "local:") || starts_with(word, "unix:"))
        return absolute_path(word.substr(word.find(':') + 1));
    return starts_with(word, "inet:") && word.size() > 5;
}

bool level(const std::string& word) {
    try {
        kavex::log::get_level(word);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The log file is opened at start-up; a folder that is not there would stop
// the start.
bool log_target(const std::string& word) {
    if (word == "syslog")
        return true;
    if (!absolute_path(word) || word.back() == '/')
        return false;
    const std::string folder = word.substr(0, word.rfind('/'));
    struct stat st;
    return stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

conf_word_t packaged_action() { return conf_word_t("report", &action); }

conf_word_t address_word(const std::string& packaged) { return conf_word_t(packaged, &address); }

conf_word_t agent_address_word(const std::string& packaged) { return conf_word_t(packaged, &agent_address); }

conf_word_t path_word(const std::string& packaged) { return conf_word_t(packaged, &absolute_path); }

conf_word_t level_word(const std::string& packaged) { return conf_word_t(packaged, &level); }

conf_word_t log_target_word(const std::string& packaged) { return conf_word_t(packaged, &log_target); }

} // namespace pel
