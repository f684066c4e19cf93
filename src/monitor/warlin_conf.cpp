#include "monitor/warlin_conf.h"

#include <libintl.h>
#include <syslog.h>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/conf_keys.h"
#include "conf/conf_map_reader.h"
#include "conf/conf_map_writer.h"
#include "conf/conf_number.h"
#include "conf/conf_words.h"
#include "conf/pel_conf.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every key of the monitor's file lives outside any section.
const std::string no_section;

// The monitor's sockets and pid file have no packaged value of the code's
// own: they are where the packaged file says, and only there.
const std::string from_packaged_file;

} // namespace

warlin_conf_t::warlin_conf_t() {}

std::string warlin_conf_t::default_conf_path() { return values::kavex_bin_dir() + "/doc/kavex-pel/kavex-warlin.conf"; }

// The settings window edits the size as a floating-point number, so the file
// may hold a fraction, which is cut toward zero. As in the main settings,
// numbers read as what the window can set them to and a yes or no that is
// neither reads as the packaged value; an empty value reads as the packaged
// one wherever empty means nothing (numbers, yes or no, the sockets, the pid
// file, the log, the actions), while the lists and free texts keep it.
// PelSocket is not visited: it is never read (the program sets it), and it
// is written after the words.
template <class Self, class Visitor>
void warlin_conf_t::visit_keys(Self& self, Visitor& visit) {
    visit(no_section, "Address", self.Address, address_word(from_packaged_file));
    visit(no_section, "Log", self.Log, log_target_word("syslog"));
    visit(no_section, "Level", self.Level, level_word("warning"));
    visit(no_section, "SendEmail", self.SendEmail, conf_bool_t(false));
    visit(no_section, "MailCommand", self.MailCommand);
    visit(no_section, "MailTemplate", self.MailTemplate);
    visit(no_section, "HostMaster", self.HostMaster);
    visit(no_section, "PidFile", self.PidFile, file_path_word(from_packaged_file));
    visit(no_section, "MaxFileSizeToScan", self.MaxFileSizeToScan,
          conf_number_t(0, conf_number_t::max_file_size_kb, 0, true));
    visit(no_section, "MakeBackup", self.MakeBackup, conf_bool_t(true));
    visit(no_section, "Socket", self.Socket, address_word(from_packaged_file));
    visit(no_section, "MainSocket", self.MainSocket, address_word(from_packaged_file));
    visit(no_section, "CheckArchives", self.CheckArchives, conf_bool_t(false));
    visit(no_section, "CheckEMailFiles", self.CheckEMailFiles, conf_bool_t(false));
    // Minutes.
    visit(no_section, "ScanFileTimeout", self.ScanFileTimeout, conf_number_t(0, conf_number_t::max_file_timeout, 60));
    visit(no_section, "InfectedFiles", self.InfectedFiles, packaged_action());
    visit(no_section, "SuspiciousFiles", self.SuspiciousFiles, packaged_action());
    visit(no_section, "IncurableFiles", self.IncurableFiles, packaged_action());
    visit(no_section, "ActionAdware", self.ActionAdware, packaged_action());
    visit(no_section, "ActionDialers", self.ActionDialers, packaged_action());
    visit(no_section, "ActionJokes", self.ActionJokes, packaged_action());
    visit(no_section, "ActionRiskware", self.ActionRiskware, packaged_action());
    visit(no_section, "ActionHacktools", self.ActionHacktools, packaged_action());
    visit(no_section, "IncludedPaths", self.IncludedPaths);
    visit(no_section, "ExcludedPaths", self.ExcludedPaths);
    visit(no_section, "ExternalProgram", self.ExternalProgram);
}

void warlin_conf_t::read_values(const conf_map_if& map) {
    // A key missing from the file keeps the member's value.
    conf_map_reader_t reader(map, packaged());
    visit_keys(*this, reader);
    // The monitor must send its notifications to this user's program,
    // whatever the file says: to the packaged socket until the program has
    // said where it listens.
    if (PelSocket.empty())
        PelSocket = "local:" + values::pel_socket();
}

void warlin_conf_t::write_values(conf_map_if& map) {
    // The folders the Settings window says are always excluded stay in the
    // file, also when the file read lacked them.
    pel_conf_t::keep_permanent_exclusions(ExcludedPaths);
    conf_map_writer_t writer(map);
    visit_keys(static_cast<const warlin_conf_t&>(*this), writer);
    map.set_value(no_section, "PelSocket", PelSocket);
}

void warlin_conf_t::visit_kinds(conf_keys_t& keys) const { visit_keys(*this, keys); }

std::string warlin_conf_t::stored_path() const { return conf_path_in_use; }

int warlin_conf_t::get_version() const { return 3; }

void warlin_conf_t::init_config(const std::string& path, const std::string& defaults) {
    conf_path_in_use = path;
    bool defaults_read = true;
    try {
        init_packaged_config(defaults);
        keep_packaged();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, gettext("Cannot read default configuration file at") << " " << defaults << " - " << e.what());
        defaults_read = false;
    }
    // A file of another version is replaced by the packaged values at the
    // next store.
    if (defaults_read && !check_version(path))
        return;
    try {
        // The packaged file asked for as the user's (the window's defaults)
        // is read as packaged all the same.
        if (path == defaults)
            init_packaged_config(path);
        else
            common_conf_t::init_config(path);
    } catch (const std::exception& e) {
        if (!defaults_read)
            throw pel_error_t("",
                              std::string(gettext("Cannot read configuration file")) + " " + path + " - " + e.what());
        PEL_LOG(LOG_INFO, gettext("initializing configuration") << " - " << e.what());
    }
}

void warlin_conf_t::store_config(bool from_agent) {
    common_conf_t::store_config(conf_path_in_use, from_agent);
    sig_changed();
}

void warlin_conf_t::store_config_dont_restart() { common_conf_t::store_config(conf_path_in_use, false); }

} // namespace pel
