#include "fileact/roots_record.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "fileact/decimal.h"
#include "fileact/field_text.h"
#include "fileact/identity_words.h"
#include "fileact/private_name.h"

namespace fileact {

namespace {

const char* const first_line = "kavex-file-act record 4\n";
// What earlier versions wrote, read still.
const char* const first_line_1 = "kavex-file-act record 1\n";
const char* const first_line_2 = "kavex-file-act record 2\n";
const char* const first_line_3 = "kavex-file-act record 3\n";
const std::size_t most_asides = 16;

const std::pair<xattrs_source_t, const char*> sources[] = {
    {xattrs_source_t::record, "record"},
    {xattrs_source_t::stored, "stored"},
    {xattrs_source_t::stored_but_acl, "stored-but-acl"},
    {xattrs_source_t::none, "none"},
};

const char* source_word(xattrs_source_t source) {
    for (const auto& s : sources)
        if (s.first == source)
            return s.second;
    return "none";
}

std::string identity_text(const file_identity_t& id) {
    std::vector<std::string> words;
    push_identity(words, id, true);
    words.push_back(id.birth_kept ? "1" : "0");
    return line_of(words);
}

// Eight numbers; seven in a record of an earlier version (`earlier`).
file_identity_t identity_of(const std::string& text, const field_reader_t& in, bool earlier) {
    const std::vector<std::string> words = words_of(text);
    boost::optional<file_identity_t> id =
        words.size() == (earlier ? 7u : 8u) ? identity_at(words, 0, true) : boost::none;
    if (!id || (!earlier && words[7] != "0" && words[7] != "1"))
        in.bad("not an identity");
    id->birth_kept = !earlier && words[7] == "1";
    return *id;
}

bool is_digest(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
            return false;
    return true;
}

bool took(act_kind_t kind) { return kind == act_kind_t::move || kind == act_kind_t::remove; }

// "/" and names, none of them empty, "." or "..", nor a NUL byte: a path the
// walk without links takes (folder_walk.h).
bool is_absolute_path(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos)
        return false;
    std::string::size_type start = 1;
    for (;;) {
        const std::string::size_type slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// NAME, a NUL byte, VALUE: a name has no NUL byte of its own.
std::string xattr_text(const xattr_t& x) { return x.first + '\0' + x.second; }

xattr_t xattr_of(const std::string& text, const field_reader_t& in) {
    const std::string::size_type end = text.find('\0');
    if (end == std::string::npos || end == 0 || end > 255)
        in.bad("bad xattr");
    return xattr_t(text.substr(0, end), text.substr(end + 1));
}

// The extended attributes, each once, never the capabilities, the access
// control lists of the system's size and the others within the bounds: what
// root's program itself records.
void read_xattrs(field_reader_t& in, roots_record_t& r) {
    std::size_t others = 0;
    std::size_t bytes = 0;
    while (in.next_is("xattr")) {
        const xattr_t x = xattr_of(in.take("xattr"), in);
        bool again = false;
        for (const xattr_t& earlier : r.xattrs)
            again = again || earlier.first == x.first;
        if (again || !took(r.kind) || x.first == capability_attribute)
            in.bad("bad xattr");
        if (is_acl(x.first)) {
            if (x.second.size() > most_xattr_value_bytes)
                in.bad("bad xattr");
        } else {
            bytes += x.first.size() + x.second.size();
            if (++others > most_xattrs || bytes > most_xattr_bytes)
                in.bad("bad xattr");
        }
        r.xattrs.push_back(x);
    }
}

xattrs_source_t source_of(const std::string& word, const field_reader_t& in) {
    for (const auto& s : sources)
        if (word == s.second)
            return s.first;
    in.bad("bad xattrs-from");
}

// Where a restore finds the attributes of a record of an earlier version:
// the copy root made for a move of version 1 kept them all; one of version
// 2 kept all but the lists, which its record holds unless it dropped every
// one past its bound; a backup of version 1 kept none.
xattrs_source_t earlier_source(const roots_record_t& r, bool version_1) {
    if (!r.xattrs.empty())
        return xattrs_source_t::record;
    if (!r.made)
        return xattrs_source_t::none;
    return version_1 ? xattrs_source_t::stored : xattrs_source_t::stored_but_acl;
}

} // namespace

std::string roots_record_text(const roots_record_t& r) {
    std::string text = first_line;
    put_field(text, "kind", act_kind_word(r.kind));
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
    for (const xattr_t& x : r.xattrs)
        put_field(text, "xattr", xattr_text(x));
    put_field(text, "xattrs-from", source_word(r.xattrs_from));
    put_field(text, "handle", r.handle ? handle_text(*r.handle) : std::string());
    put_field(text, "left", r.left);
    put_field(text, "placing", r.placing ? identity_text(*r.placing) : std::string());
    put_field(text, "placing-name", r.placing_name);
    put_field(text, "done", r.done ? "1" : "0");
    return text;
}

roots_record_t parse_roots_record(const std::string& text) {
    const std::string head = first_line;
    const std::string head_1 = first_line_1;
    const std::string head_2 = first_line_2;
    const std::string head_3 = first_line_3;
    const bool version_1 = text.compare(0, head_1.size(), head_1) == 0;
    const bool version_2 = text.compare(0, head_2.size(), head_2) == 0;
    const bool version_3 = text.compare(0, head_3.size(), head_3) == 0;
    const bool earlier = version_1 || version_2 || version_3;
    if (text.size() > most_record_bytes || (!earlier && text.compare(0, head.size(), head) != 0))
        throw std::invalid_argument("bad record of root's program: not a record");
    const std::string fields = text.substr(head.size());
    field_reader_t in(fields, "record of root's program");
    roots_record_t r;
    // Root records only the actions it takes a file in.
    const boost::optional<act_kind_t> kind = act_kind_of_word(in.take("kind"));
    if (!kind || *kind == act_kind_t::give || *kind == act_kind_t::restore)
        in.bad("bad kind");
    r.kind = *kind;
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
    r.judged = identity_of(in.take("judged"), in, earlier);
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
        r.made = identity_of(made, in, earlier);
    if (!version_1)
        read_xattrs(in, r);
    if (version_1 || version_2) {
        r.xattrs_from = earlier_source(r, version_1);
    } else {
        r.xattrs_from = source_of(in.take("xattrs-from"), in);
        // Attributes in the record are all of them, or none is there; only
        // a stored file root made holds any.
        const bool in_stored =
            r.xattrs_from == xattrs_source_t::stored || r.xattrs_from == xattrs_source_t::stored_but_acl;
        if ((!r.xattrs.empty() && r.xattrs_from != xattrs_source_t::record) || (in_stored && !r.made))
            in.bad("bad xattrs-from");
        const std::string handle = in.take("handle");
        if (!handle.empty()) {
            r.handle = parse_handle(handle);
            if (!r.handle || !took(r.kind))
                in.bad("bad handle");
        }
        if (!version_3) {
            // Only what a move or a backup left has a place, a path of
            // absolute names.
            r.left = in.take("left");
            if (!r.left.empty() && (!took(r.kind) || !is_absolute_path(r.left)))
                in.bad("bad left");
        }
    }
    if (!version_1) {
        const std::string placing = in.take("placing");
        if (!placing.empty())
            r.placing = identity_of(placing, in, earlier);
        r.placing_name = in.take("placing-name");
        if (!r.placing_name.empty() && !is_private_name(r.placing_name))
            in.bad("bad placing-name");
    }
    r.done = in.flag("done");
    // Only a restore of what a move or a backup took places a new file.
    if ((r.placing || !r.placing_name.empty()) && (!r.done || !took(r.kind)))
        in.bad("a restore of nothing taken");
    if (!in.at_end())
        in.bad("more than one record");
    return r;
}

} // namespace fileact
