#include "monitor/warlin_conf.h"

#include <libintl.h>
#include <syslog.h>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/conf_number.h"
#include "conf/conf_word.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every key of the monitor's file lives outside any section.
const std::string no_section;

std::string read_string(const conf_map_if& map, const char* key, const std::string& member) {
    return map.get_value(no_section, key, member).get_string();
}

// The settings window edits the size as a floating-point number, so the file
// may hold a fraction, which is cut toward zero. As in the main settings,
// numbers read as what the window can set them to (the packaged value stands
// in for anything else).
const conf_number_t max_file_size(0, conf_number_t::max_file_size_kb, 0, true);
// Minutes.
const conf_number_t scan_file_timeout(0, conf_number_t::max_file_timeout, 60);
// A yes or no that is neither reads as the packaged value too.
const conf_bool_t packaged_no(false);
const conf_bool_t packaged_yes(true);
// An action left empty (as the program stores a parameter the agent no
// longer sends) reads as the packaged one.
const conf_word_t action = packaged_action();

warlin_conf_t::list_t read_list(const conf_map_if& map, const char* key, const warlin_conf_t::list_t& member) {
    return map.get_value(no_section, key, member).get_vector();
}

} // namespace

warlin_conf_t::warlin_conf_t() {}

std::string warlin_conf_t::default_conf_path() { return values::kavex_bin_dir() + "/doc/kavex-pel/kavex-warlin.conf"; }

void warlin_conf_t::read_values(const conf_map_if& map) {
    // A key missing from the file keeps the member's value.
    Address = read_string(map, "Address", Address);
    Log = read_string(map, "Log", Log);
    Level = read_string(map, "Level", Level);
    SendEmail = packaged_no.read(map, no_section, "SendEmail", SendEmail);
    MailCommand = read_string(map, "MailCommand", MailCommand);
    MailTemplate = read_string(map, "MailTemplate", MailTemplate);
    HostMaster = read_string(map, "HostMaster", HostMaster);
    PidFile = read_string(map, "PidFile", PidFile);
    MaxFileSizeToScan = max_file_size.read(map, no_section, "MaxFileSizeToScan", MaxFileSizeToScan);
    MakeBackup = packaged_yes.read(map, no_section, "MakeBackup", MakeBackup);
    Socket = read_string(map, "Socket", Socket);
    MainSocket = read_string(map, "MainSocket", MainSocket);
    CheckArchives = packaged_no.read(map, no_section, "CheckArchives", CheckArchives);
    CheckEMailFiles = packaged_no.read(map, no_section, "CheckEMailFiles", CheckEMailFiles);
    ScanFileTimeout = scan_file_timeout.read(map, no_section, "ScanFileTimeout", ScanFileTimeout);
    InfectedFiles = action.read(map, no_section, "InfectedFiles", InfectedFiles);
    SuspiciousFiles = action.read(map, no_section, "SuspiciousFiles", SuspiciousFiles);
    IncurableFiles = action.read(map, no_section, "IncurableFiles", IncurableFiles);
    ActionAdware = action.read(map, no_section, "ActionAdware", ActionAdware);
    ActionDialers = action.read(map, no_section, "ActionDialers", ActionDialers);
    ActionJokes = action.read(map, no_section, "ActionJokes", ActionJokes);
    ActionRiskware = action.read(map, no_section, "ActionRiskware", ActionRiskware);
    ActionHacktools = action.read(map, no_section, "ActionHacktools", ActionHacktools);
    IncludedPaths = read_list(map, "IncludedPaths", IncludedPaths);
    ExcludedPaths = read_list(map, "ExcludedPaths", ExcludedPaths);
    ExternalProgram = read_string(map, "ExternalProgram", ExternalProgram);
    // The monitor must send its notifications to this user's program,
    // whatever the file says.
    PelSocket = "local:" + values::pel_socket();
}

void warlin_conf_t::write_values(conf_map_if& map) {
    map.set_value(no_section, "Address", Address);
    map.set_value(no_section, "Log", Log);
    map.set_value(no_section, "Level", Level);
    map.set_value(no_section, "SendEmail", SendEmail);
    map.set_value(no_section, "MailCommand", MailCommand);
    map.set_value(no_section, "MailTemplate", MailTemplate);
    map.set_value(no_section, "HostMaster", HostMaster);
    map.set_value(no_section, "PidFile", PidFile);
    map.set_value(no_section, "MaxFileSizeToScan", MaxFileSizeToScan);
    map.set_value(no_section, "MakeBackup", MakeBackup);
    map.set_value(no_section, "Socket", Socket);
    map.set_value(no_section, "MainSocket", MainSocket);
    map.set_value(no_section, "PelSocket", PelSocket);
    map.set_value(no_section, "CheckArchives", CheckArchives);
    map.set_value(no_section, "CheckEMailFiles", CheckEMailFiles);
    map.set_value(no_section, "ScanFileTimeout", ScanFileTimeout);
    map.set_value(no_section, "InfectedFiles", InfectedFiles);
    map.set_value(no_section, "SuspiciousFiles", SuspiciousFiles);
    map.set_value(no_section, "IncurableFiles", IncurableFiles);
    map.set_value(no_section, "ActionAdware", ActionAdware);
    map.set_value(no_section, "ActionDialers", ActionDialers);
    map.set_value(no_section, "ActionJokes", ActionJokes);
    map.set_value(no_section, "ActionRiskware", ActionRiskware);
    map.set_value(no_section, "ActionHacktools", ActionHacktools);
    map.set_value(no_section, "IncludedPaths", IncludedPaths);
    map.set_value(no_section, "ExcludedPaths", ExcludedPaths);
    map.set_value(no_section, "ExternalProgram", ExternalProgram);
}

int warlin_conf_t::get_version() const { return 3; }

void warlin_conf_t::init_config(const std::string& path, const std::string& defaults) {
    conf_path_in_use = path;
    bool defaults_read = true;
    try {
        common_conf_t::init_config(defaults);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, gettext("Cannot read default configuration file at") << " " << defaults << " - " << e.what());
        defaults_read = false;
    }
    // A file of another version is replaced by the packaged values at the
    // next store.
    if (defaults_read && !check_version(path))
        return;
    try {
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
