/*
 * Builds the archive text in memory. The constructor writes the header first, and each value adds
 * one token after a single blank. A string adds its length, one blank and then its raw bytes, so a
 * string containing blanks still reads back by its length.
 */
#include "sockets/text_archive_writer.h"

namespace kavex {
namespace ipc {

namespace {
const char signature[] = "serialization::archive";
const unsigned long long written_version = 9;
} // namespace

text_archive_writer_t::text_archive_writer_t() {
    string_value(signature);
    unsigned_value(written_version);
}

void text_archive_writer_t::token(const std::string& t) {
    if (!text_.empty())
        text_ += ' ';
    text_ += t;
}

void text_archive_writer_t::string_value(const std::string& s) {
    token(std::to_string(s.size()));
    text_ += ' ';
    text_ += s;
}

void text_archive_writer_t::signed_value(long long v) { token(std::to_string(v)); }

void text_archive_writer_t::unsigned_value(unsigned long long v) { token(std::to_string(v)); }

void text_archive_writer_t::class_info() {
    token("0");
    token("0");
}

} // namespace ipc
} // namespace kavex
