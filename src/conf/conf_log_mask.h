#pragma once
// Configuration values as they may appear in log lines.
#include <string>

namespace pel {

// The longest part of a text from outside (a key or a value the agent sent,
// a value read from a file) that a log line shows: enough to recognise it,
// and a line stays one readable line whatever arrived.
constexpr std::string::size_type shown_conf_length = 64;

// The text as a log line may show it: its first shown_conf_length bytes
// (never cut inside a character), followed by "..." when it is longer, with
// every control character written as an escape ("\n", "\r", "\t", "\xHH"),
// so that it can neither break the line nor fill the log.
std::string shown_conf_text(const std::string& text);

// The value as shown (shown_conf_text), or a mask when the key (or
// "Section/key" name) names a password: any name holding "pass" in any
// letter case. Files keep the value.
std::string loggable_conf_value(const std::string& key, const std::string& value);

} // namespace pel
