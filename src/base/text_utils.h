#pragma once
// Time, size, number and boolean texts.
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace pel_utils {

// strftime of t in local time; safe on any thread.
std::string get_format_local_time(const std::string& format, time_t t);

// A byte count as a value and its translated unit ("GB", "MB", "KB",
// "bytes"): the largest unit strictly smaller than the count, the value cut
// (not rounded) to one decimal place.
std::pair<double, std::string> file_size_str(int64_t bytes);

// printf-style formatting; the result is cut to 1023 characters.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1"/"0" for booleans, decimal for ints, items joined with separator.
template <typename T>
std::string to_str(const T& value);
template <>
std::string to_str<int>(const int& value);
template <>
std::string to_str<bool>(const bool& value);

template <typename T, template <typename...> class Container>
std::string to_str(const Container<T>& items, const std::string& separator) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += separator;
        out += item;
        first = false;
    }
    return out;
}

// A translated message with `text` put at its "%s"; a translation that lost
// its "%s" gets the text after it, so that what went wrong is still told.
std::string fill_text(const std::string& message, const std::string& text);

// True only when the text starts (after white space) with the number 1.
bool to_bool(const std::string& text);

} // namespace pel_utils
