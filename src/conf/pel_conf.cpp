#include "conf/pel_conf.h"

#include <libintl.h>

#include "conf/agent_client_if.h"
#include "base/current_env.h"
#include "base/pel_error.h"
#include "base/path_utils.h"
#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/conf_map_reader.h"
#include "conf/conf_map_writer.h"
#include "conf/conf_number.h"
#include "conf/conf_keys.h"
#include "conf/conf_words.h"
#include "conf/scan_schedule.h"
#include "conf/sound_items.h"
#include "conf/updater_period.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every key of the main settings lives outside any section.
const std::string no_section;

// The longest updater interval the Settings window offers: 999 weeks.
const int max_update_minutes = 999 * 7 * 24 * 60;

// Where the suite's agent listens, as the packaged settings say.
const char packaged_agent_address[] = "local:/var/kavex/run/kavex-agent.sock";

// The window sets the updater's mode and period together, and refuses to
// store a period the system's schedule cannot hold.
bool window_updater_values(const conf_keys_t::values_t& values) {
    return window_updater_schedule(values.at("/UpdateType").get_int(), values.at("/UpdateTimeout").get_int());
}

} // namespace

const pel_conf_t::list_t pel_conf_t::PermanentScannerExcludedPaths = {"/proc", "/dev"};

pel_conf_t::pel_conf_t()
    : Level(kavex::log::get_level_name(LOG_WARNING)),
      user_conf_path(pel_utils::replace_patterns("$HOME/.kavex/kavex-pel.conf")) {}

std::string pel_conf_t::default_conf_path() { return values::kavex_bin_dir() + "/doc/kavex-pel/kavex-pel.conf"; }

// A number reads as what the Settings window can set it to, the packaged
// value standing in for anything else: days, sizes, shares and seconds are
// not negative, hours run from 0 to 23, a port from 1 to 65535; the updater
// runs automatically (0), every UpdateTimeout minutes (1) or never (-1). A
// yes or no that is neither reads as its packaged value too. An empty value
// reads as the packaged one wherever empty means nothing: numbers, yes or
// no, and the words the program acts on (where the log goes and at which
// level, the program's and the agent's sockets, the language, the actions);
// the lists and free texts keep an empty value, and so do the texts the
// window writes in a form of its own (the scan's time, the sounds), whose
// form only the agent's values are judged by.
template <class Self, class Visitor>
void pel_conf_t::visit_keys(Self& self, Visitor& visit) {
    visit(no_section, "Log", self.Log, own_log_target_word("syslog"));
    visit(no_section, "Level", self.Level, level_word("warning"));
    visit(no_section, "AgentAddress", self.AgentAddress, agent_address_word(packaged_agent_address));
    visit(no_section, "SyslogFacility", self.SyslogFacility, facility_word("user"));
    visit(no_section, "SyslogPriority", self.SyslogPriority, level_word("warning"));
    visit(no_section, "ToTrayOnClose", self.ToTrayOnClose, conf_bool_t(true));
    visit(no_section, "ShowCloseInfo", self.ShowCloseInfo, conf_bool_t(true));
    visit(no_section, "Language", self.Language, language_word("default"));
    visit(no_section, "PelSocket", self.PelSocket, listen_address_word("local:" + values::pel_socket()));
    visit(no_section, "QuarantineKeep", self.QuarantineKeep, conf_bool_t(true));
    visit(no_section, "QuarantineTimeout", self.QuarantineTimeout, conf_number_t(0, 365, 30));
    visit(no_section, "QuarantineSize", self.QuarantineSize, conf_number_t(0, 100, 10));
    visit(no_section, "ExcludeRemote", self.ExcludeRemote, conf_bool_t(true));
    visit(no_section, "ScanPathes", self.ScanPathes);
    visit(no_section, "AutoScan", self.AutoScan, conf_bool_t(false));
    visit(no_section, "Schedule", self.Schedule, conf_form_t(&window_schedule));
    visit(no_section, "Scanner", self.Scanner);
    visit(no_section, "RootCommand", self.RootCommand);
    visit(no_section, "ShowHidden", self.ShowHidden, conf_bool_t(false));
    visit(no_section, "Notify", self.Notify, conf_bool_t(true));
    visit(no_section, "NotifyTimeout", self.NotifyTimeout, conf_number_t(0, 120, 10));
    visit(no_section, "PlaySound", self.PlaySound, conf_bool_t(true));
    visit(no_section, "PlaySoundInterval", self.PlaySoundInterval, conf_bool_t(false));
    visit(no_section, "PlaySoundSince", self.PlaySoundSince, conf_number_t(0, 23, 8));
    visit(no_section, "PlaySoundTo", self.PlaySoundTo, conf_number_t(0, 23, 20));
    visit(no_section, "Sounds", self.Sounds, conf_form_t(&window_sounds));
    visit(no_section, "SoundUseCommand", self.SoundUseCommand, conf_bool_t(false));
    visit(no_section, "SoundCommand", self.SoundCommand);
    visit(no_section, "ScannerInfectedFiles", self.ScannerInfectedFiles, packaged_action());
    visit(no_section, "ScannerIncurableFiles", self.ScannerIncurableFiles, packaged_action());
    visit(no_section, "ScannerSuspiciousFiles", self.ScannerSuspiciousFiles, packaged_action());
    visit(no_section, "ScannerActionAdware", self.ScannerActionAdware, packaged_action());
    visit(no_section, "ScannerActionDialers", self.ScannerActionDialers, packaged_action());
    visit(no_section, "ScannerActionJokes", self.ScannerActionJokes, packaged_action());
    visit(no_section, "ScannerActionHacktools", self.ScannerActionHacktools, packaged_action());
    visit(no_section, "ScannerActionRiskware", self.ScannerActionRiskware, packaged_action());
    visit(no_section, "ScannerMaxFileSizeToScan", self.ScannerMaxFileSizeToScan,
          conf_number_t(0, conf_number_t::max_file_size_kb, 0));
    visit(no_section, "ScannerScanFileTimeout", self.ScannerScanFileTimeout,
          conf_number_t(0, conf_number_t::max_file_timeout, 60));
    visit(no_section, "ScannerCheckArchives", self.ScannerCheckArchives, conf_bool_t(true));
    visit(no_section, "ScannerExcludedPaths", self.ScannerExcludedPaths);
    visit(no_section, "UpdateType", self.UpdateType, conf_number_t(-1, 1, 0));
    visit(no_section, "UpdateTimeout", self.UpdateTimeout, conf_number_t(1, max_update_minutes, 30));
    visit(no_section, "UseProxy", self.UseProxy, conf_bool_t(false));
    visit(no_section, "ProxyAddress", self.ProxyAddress);
    visit(no_section, "ProxyPort", self.ProxyPort, conf_number_t(1, 65535, 3128));
    visit(no_section, "UseProxyAuth", self.UseProxyAuth, conf_bool_t(false));
    visit(no_section, "ProxyUser", self.ProxyUser);
    visit(no_section, "ProxyPass", self.ProxyPass);
    visit(no_section, "WarlinInit", self.WarlinInit);
    visit(no_section, "WarlinPid", self.WarlinPid);
}

void pel_conf_t::read_values(const conf_map_if& map) {
    // A file without the key reads it as true, whatever the member held.
    ShowCloseInfo = true;
    conf_map_reader_t reader(map, packaged());
    visit_keys(*this, reader);
    keep_permanent_exclusions(ScannerExcludedPaths);
}

void pel_conf_t::keep_permanent_exclusions(list_t& paths) {
    for (const std::string& path : PermanentScannerExcludedPaths)
        if (!pel_utils::is_vector_contains_path(path, paths))
            paths.push_back(path);
}

void pel_conf_t::write_values(conf_map_if& map) {
    // Whatever the window or the agent left of the list, the folders that
    // are never scanned stay in the file.
    keep_permanent_exclusions(ScannerExcludedPaths);
    conf_map_writer_t writer(map);
    visit_keys(static_cast<const pel_conf_t&>(*this), writer);
}

// The command socket is where this user's program listens, for its second
// starts and the monitor: a fact of this desktop that the central server
// cannot know, and that a running program could not follow (it listens
// where it started).
void pel_conf_t::visit_kinds(conf_keys_t& keys) const {
    visit_keys(*this, keys);
    keys.keep_local(no_section, "PelSocket");
    keys.add_joint({"/UpdateType", "/UpdateTimeout"}, &window_updater_values);
}

std::string pel_conf_t::stored_path() const { return conf_path_in_use; }

int pel_conf_t::get_version() const { return 2; }

void pel_conf_t::init_config(const std::string& path) {
    conf_path_in_use = path;
    const std::string defaults = default_conf_path();
    bool defaults_failed = false;
    try {
        init_packaged_config(defaults);
        keep_packaged();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, gettext("Cannot read default configuration file at") << " " << defaults << " - " << e.what());
        defaults_failed = true;
    }
    try {
        // The packaged file asked for as the user's (the window's defaults)
        // is read as packaged all the same.
        if (path == defaults)
            init_packaged_config(path);
        else
            common_conf_t::init_config(path);
    } catch (const std::exception& e) {
        if (defaults_failed)
            throw pel_error_t("",
                              std::string(gettext("Cannot read configuration file")) + " " + path + " - " + e.what());
        PEL_LOG(LOG_INFO, gettext("initializing configuration") << " - " << e.what());
    }
}

void pel_conf_t::store_config(bool from_agent) {
    common_conf_t::store_config(conf_path_in_use, from_agent);
    sig_changed();
}

const pel_rights::rights_t& pel_conf_t::get_rights() const {
    static const pel_rights::rights_t all_granted;
    agent_client_if& agent = agent_client();
    return agent.get_es_mode() ? agent.get_rights() : all_granted;
}

} // namespace pel
