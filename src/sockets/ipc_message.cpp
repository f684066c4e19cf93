#include "sockets/ipc_message.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <boost/format.hpp>

#include "sockets/ipc_command.h"
#include "sockets/text_archive_reader.h"
#include "sockets/text_archive_writer.h"

namespace kavex {
namespace ipc {

namespace {

// Boost.Format pads to whatever width a directive names and sizes its
// argument table by the highest argument number: "%|999999999|" alone asks
// for a gigabyte. Messages come from another process, so directives with
// numbers beyond any sensible width or argument count are refused.
const std::size_t max_directive_digits = 4;

// Flags, argument marks, widths and length modifiers may stand between '%'
// and the conversion.
const char* const directive_flags = "$-+ #'=_.*";
const char* const length_modifiers = "hlLjzwI";
// Conversions the formatter knows. An unknown one, and the ignored "%n",
// leave its directive half set up, and the state of such a directive trips
// the formatter's own consistency check (an abort), so they are refused.
const char* const known_conversions = "buidXxpoAaEeFfGgTtCcSs";

[[noreturn]] void refuse(const char* why, const std::string& f) {
    throw std::invalid_argument(std::string("format-string ") + why + ": " + f);
}

bool one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

void check_directives(const std::string& f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (j < f.size() && f[j] == '%') {
            i = j;
            continue;
        }
        const bool bracketed = j < f.size() && f[j] == '|';
        if (bracketed)
            ++j;
        std::size_t run = 0;
        bool left = false, internal = false;
        for (; j < f.size(); ++j) {
            const char c = f[j];
            if (c >= '0' && c <= '9') {
                if (++run > max_directive_digits)
                    refuse("has a number out of range", f);
                continue;
            }
            run = 0;
            if (one_of(c, directive_flags)) {
                left = left || c == '-';
                internal = internal || c == '_';
                continue;
            }
            if (one_of(c, length_modifiers))
                continue;
            if (bracketed && c == '|')
                break;
            if (!bracketed && c == '%')
                break; // "%N%": an argument by its number
            if (!one_of(c, known_conversions))
                refuse("has an unknown conversion", f);
            // A tabulation takes the next character as its fill. When that
            // is the argument mark, Boost.Format counts it as the start of
            // an escaped "%%" while sizing its table of directives and then
            // writes past the end of that table.
            if (c == 'T' && j + 1 < f.size() && f[j + 1] == '%')
                refuse("has a tabulation filled with '%'", f);
            if (!bracketed)
                break;
        }
        // Left and internal alignment at once trip the same check.
        if (left && internal)
            refuse("has contradictory alignment flags", f);
        i = j < f.size() ? j : f.size();
    }
}

} // namespace

std::string message_t::str(const translate_t& translate) const {
    const std::string f = translate(format);
    check_directives(f);
    boost::format out(f);
    out.exceptions(boost::io::all_error_bits ^ (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    for (const std::string& a : args)
        out % translate(a);
    return out.str();
}

std::string message_t::get_archive() const {
    text_archive_writer_t w;
    w.class_info();
    w.string_value(component);
    w.signed_value(priority);
    w.string_value(format);
    w.class_info();
    w.unsigned_value(args.size());
    w.unsigned_value(0); // item version
    for (const std::string& a : args)
        w.string_value(a);
    return w.text();
}

message_t& message_t::load_archive(const std::string& text) {
    std::stringbuf in(text, std::ios::in);
    text_archive_reader_t r(in, max_command_bytes);
    r.header();
    message_t m;
    r.class_info();
    m.component = r.string_value();
    m.priority = static_cast<int>(r.signed_value(INT_MIN, INT_MAX));
    m.format = r.string_value();
    r.class_info();
    const unsigned long long n = r.count();
    r.unsigned_value(UINT_MAX); // item version
    for (unsigned long long i = 0; i < n; ++i)
        m.args.push_back(r.string_value());
    *this = m;
    return *this;
}

} // namespace ipc
} // namespace kavex
