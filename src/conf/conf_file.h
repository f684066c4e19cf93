#pragma once
// The INI file back end of every configuration file.
#include <iosfwd>
#include <string>

#include "conf/conf_map_base.h"

namespace pel {

class conf_file_t final : public conf_map_base {
public:
    // Whether the user patterns ("$USER", "$HOME", "$REAL_NAME") in the
    // values read stand for the user's own values. Only a packaged file,
    // written for every user, is read so: in a user's file a value means
    // what it says, and a folder named "$USER" stays that folder.
    enum class patterns_t { kept, expanded };

    // An empty map bound to no file; update() refuses to run on it.
    explicit conf_file_t(patterns_t patterns = patterns_t::kept);
    // Reads the file; throws pel_error_t when it cannot be opened and
    // std::logic_error when it cannot be read.
    explicit conf_file_t(const std::string& path, patterns_t patterns = patterns_t::kept);

    // Adds the stream's keys to the map; throws std::logic_error when the text
    // cannot be read. name names the stream in messages (the source).
    void load_from_stream(std::istream& in, const std::string& name);
    // Sections and key lines, without the version line.
    void save_to_stream(std::ostream& out, const std::string& name) const;

    // The name of the file or stream read last.
    std::string get_source() const override;
    conf_opt_value_t do_get_value(const std::string& path, const conf_opt_value_t& def) const override;
    void do_set_value(const std::string& path, const conf_opt_value_t& value) override;
    // Reads the file again; keys it no longer holds keep their values.
    void update() override;
    // The file at path replaced as a whole, written aside in `store` (mode
    // 0600, since these files may hold proxy passwords): a failure leaves
    // the old file as it was.
    void prepare_save(conf_store_t& store, const std::string& path, bool from_agent, int version) const override;
    boost::shared_ptr<conf_map_if> clone() const override;

private:
    void load_file(const std::string& path);

    patterns_t patterns_;
    std::string path_;
    std::string source_;
};

} // namespace pel
