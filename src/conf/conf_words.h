#pragma once
// The kinds of word the settings files hold, each with what the program can
// use: the one place where the readers of the three files and the taking of
// the agent's values learn whether a word will work.
#include <string>

#include "conf/conf_word.h"

namespace pel {

// An action for a kind of threat, in any of the spellings the settings have
// held ("report", "cure", "move", "quarantine", "delete", "remove",
// "truncate", "ignore", "pass"), in any letter case. The packaged settings,
// the program's and the monitor's, answer every kind of threat with a report.
conf_word_t packaged_action();
// The address of a local socket the program connects to: "local:" and an
// absolute path that fits a socket's address (usable_local_address).
conf_word_t address_word(const std::string& packaged);
// The address of a local socket the program listens on: also one it can
// bind, that is a path short enough for a socket's address, in a folder that
// exists and takes a new entry.
conf_word_t listen_address_word(const std::string& packaged);
// The agent's address: "local:" or "unix:" and an absolute path that fits a
// socket's address (usable_agent_address).
conf_word_t agent_address_word(const std::string& packaged);
// An absolute path: a socket's, a file's or a folder's of the engine.
conf_word_t path_word(const std::string& packaged);
// The absolute path of a file the system can open (usable_file_path): a pid
// file.
conf_word_t file_path_word(const std::string& packaged);
// A log level's name, as the log takes it.
conf_word_t level_word(const std::string& packaged);
// A system log facility's name, as the log takes it ("user", "local0", ...).
conf_word_t facility_word(const std::string& packaged);
// The name of an interface language the program offers ("default",
// "english", ...), in any letter case.
conf_word_t language_word(const std::string& packaged);
// Where a log goes: "syslog", or the absolute path of a file the system can
// open, in a folder that exists (the monitor's log, which another user may
// write).
conf_word_t log_target_word(const std::string& packaged);
// Where the program's own log goes, which every start opens for appending:
// "syslog", or the absolute path of a file this user may write, or may make
// in a folder that exists.
conf_word_t own_log_target_word(const std::string& packaged);

} // namespace pel
