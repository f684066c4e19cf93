#include "fileact/roots_record.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "fileact/decimal.h"
#include "fileact/field_text.h"
#include "fileact/private_name.h"

namespace fileact {

namespace {

const char* const first_line = "kavex-file-act record 1\n";
// Far more than a record holds (a path and a few names).
const std::size_t longest = 64 * 1024;
const std::size_t most_asides = 16;

const char* kind_word(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "replace";
    case act_kind_t::move:
        return "move";
    case act_kind_t::give:
        return "give";
    case act_kind_t::restore:
        return "restore";
    case act_kind_t::remove:
        break;
    }
    return "remove";
}

std::string identity_text(const file_identity_t& id) {
    return std::to_string(static_cast<uint64_t>(id.device)) + " " + std::to_string(static_cast<uint64_t>(id.inode)) +
           " " + std::to_string(id.size) + " " + std::to_string(id.mtime_seconds) + " " +
           std::to_string(id.mtime_nanoseconds) + " " + std::to_string(id.born_seconds) + " " +
           std::to_string(id.born_nanoseconds);
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type blank = text.find(' ', start);
        words.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            return words;
        start = blank + 1;
    }
}

file_identity_t identity_of(const std::string& text, const field_reader_t& in) {
    const std::vector<std::string> w = words_of(text);
    if (w.size() != 7)
        in.bad("not an identity");
    const auto device = unsigned_decimal(w[0]);
    const auto inode = unsigned_decimal(w[1]);
    const auto size = unsigned_decimal(w[2]);
    const auto seconds = signed_decimal(w[3]);
    const auto nanoseconds = unsigned_decimal(w[4]);
    const auto born_seconds = signed_decimal(w[5]);
    const auto born_nanoseconds = unsigned_decimal(w[6]);
    if (!device || !inode || !size || !seconds || !nanoseconds || *nanoseconds >= 1000000000 || !born_seconds ||
        !born_nanoseconds || *born_nanoseconds >= 1000000000)
        in.bad("not an identity");
    file_identity_t id;
    id.device = static_cast<dev_t>(*device);
    id.inode = static_cast<ino_t>(*inode);
    id.size = *size;
    id.mtime_seconds = *seconds;
    id.mtime_nanoseconds = static_cast<long>(*nanoseconds);
    id.born_seconds = *born_seconds;
    id.born_nanoseconds = static_cast<long>(*born_nanoseconds);
    return id;
}

bool is_digest(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
            return false;
    return true;
}

} // namespace

std::string roots_record_text(const roots_record_t& r) {
    std::string text = first_line;
    put_field(text, "kind", kind_word(r.kind));
    put_field(text, "asker", std::to_string(r.asker));
    put_field(text, "path", r.path);
    put_field(text, "folder", std::to_string(r.folder_device) + " " + std::to_string(r.folder_inode));
    put_field(text, "judged", identity_text(r.judged));
    put_field(text, "uid", std::to_string(r.uid));
    put_field(text, "gid", std::to_string(r.gid));
    put_field(text, "mode", std::to_string(r.mode));
    put_field(text, "capabilities", r.capabilities ? "1" : "0");
    put_field(text, "digest", r.digest);
    for (const std::string& name : r.asides)
        put_field(text, "aside", name);
    put_field(text, "made", r.made ? identity_text(*r.made) : std::string());
    put_field(text, "done", r.done ? "1" : "0");
    return text;
}

roots_record_t parse_roots_record(const std::string& text) {
    const std::string head = first_line;
    if (text.size() > longest || text.compare(0, head.size(), head) != 0)
        throw std::invalid_argument("bad record of root's program: not a record");
    const std::string fields = text.substr(head.size());
    field_reader_t in(fields, "record of root's program");
    roots_record_t r;
    const std::string kind = in.take("kind");
    if (kind == "replace")
        r.kind = act_kind_t::replace;
    else if (kind == "move")
        r.kind = act_kind_t::move;
    else if (kind != "remove")
        in.bad("bad kind");
    r.asker = static_cast<uint32_t>(in.unsigned_number("asker", UINT32_MAX - 1));
    r.path = in.take("path");
    if (r.path.empty() || r.path[0] != '/')
        in.bad("bad path");
    const std::vector<std::string> folder = words_of(in.take("folder"));
    const auto folder_device = unsigned_decimal(folder[0]);
    const auto folder_inode = folder.size() == 2 ? unsigned_decimal(folder[1]) : boost::none;
    if (!folder_device || !folder_inode)
        in.bad("bad folder");
    r.folder_device = *folder_device;
    r.folder_inode = *folder_inode;
    r.judged = identity_of(in.take("judged"), in);
    r.uid = static_cast<uint32_t>(in.unsigned_number("uid", UINT32_MAX - 1));
    r.gid = static_cast<uint32_t>(in.unsigned_number("gid", UINT32_MAX - 1));
    r.mode = static_cast<uint32_t>(in.unsigned_number("mode", 07777));
    r.capabilities = in.flag("capabilities");
    r.digest = in.take("digest");
    if (!r.digest.empty() && !is_digest(r.digest))
        in.bad("bad digest");
    while (in.next_is("aside")) {
        const std::string name = in.take("aside");
        if (!is_private_name(name) || r.asides.size() == most_asides)
            in.bad("bad aside");
        r.asides.push_back(name);
    }
    const std::string made = in.take("made");
    if (!made.empty())
        r.made = identity_of(made, in);
    r.done = in.flag("done");
    if (!in.at_end())
        in.bad("more than one record");
    return r;
}

} // namespace fileact
