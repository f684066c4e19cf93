#pragma once
// The current user's identity and the expansion of user patterns in
// configured texts.
#include <string>

namespace pel_utils {

struct current_env_t {
    std::string user;      // login name
    std::string real_name; // full name from the password database, without blanks and commas at the ends
    std::string home;      // home directory from the password database (never $HOME)
};

// The user name comes from $USER, else from the entry of the real user id;
// the home directory and full name always from the password database. A
// missing entry is logged and leaves both empty. Safe on any thread.
// A staged build (non-empty KAVEX_STAGING_ROOT: tests and demo runs) takes the
// home directory from $HOME when it is set, so that nothing is written to the
// real home directory.
current_env_t get_cur_env();

// The patterns of replace_patterns, in the order it replaces them.
inline constexpr const char* user_patterns[] = {"$USER", "$HOME", "$REAL_NAME"};

// text with every "$USER", then "$HOME", then "$REAL_NAME" replaced by the
// current user's values; a pattern whose value is empty stays in the text.
std::string replace_patterns(const std::string& text);

} // namespace pel_utils
