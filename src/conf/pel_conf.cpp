#include "conf/pel_conf.h"

#include <libintl.h>

#include "agent/agent_client_if.h"
#include "base/current_env.h"
#include "base/pel_error.h"
#include "base/path_utils.h"
#include "base/values.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every key of the main settings lives outside any section.
const std::string no_section;

struct reader_t {
    const conf_map_if& map;

    void operator()(const char* key, std::string& member) const {
        member = map.get_value(no_section, key, member).get_string();
    }
    void operator()(const char* key, bool& member) const {
        member = map.get_value(no_section, key, member).get_bool();
    }
    void operator()(const char* key, int& member) const {
        member = map.get_value(no_section, key, member).get_int();
    }
    void operator()(const char* key, pel_conf_t::list_t& member) const {
        member = map.get_value(no_section, key, member).get_vector();
    }
};

struct writer_t {
    conf_map_if& map;

    template <class T>
    void operator()(const char* key, const T& member) const {
        map.set_value(no_section, key, member);
    }
};

} // namespace

const pel_conf_t::list_t pel_conf_t::PermanentScannerExcludedPaths = {"/proc", "/dev"};

pel_conf_t::pel_conf_t()
    : Level(kavex::log::get_level_name(4)),
      user_conf_path(pel_utils::replace_patterns("$HOME/.kavex/kavex-pel.conf")) {}

std::string pel_conf_t::default_conf_path() {
    return values::kavex_bin_dir() + "/doc/kavex-pel/kavex-pel.conf";
}

template <class Self, class Visitor>
void pel_conf_t::visit_keys(Self& self, Visitor& visit) {
    visit("Log", self.Log);
    visit("Level", self.Level);
    visit("AgentAddress", self.AgentAddress);
    visit("SyslogFacility", self.SyslogFacility);
    visit("SyslogPriority", self.SyslogPriority);
    visit("ToTrayOnClose", self.ToTrayOnClose);
    visit("ShowCloseInfo", self.ShowCloseInfo);
    visit("Language", self.Language);
    visit("PelSocket", self.PelSocket);
    visit("QuarantineKeep", self.QuarantineKeep);
    visit("QuarantineTimeout", self.QuarantineTimeout);
    visit("QuarantineSize", self.QuarantineSize);
    visit("ExcludeRemote", self.ExcludeRemote);
    visit("ScanPathes", self.ScanPathes);
    visit("AutoScan", self.AutoScan);
    visit("Schedule", self.Schedule);
    visit("Scanner", self.Scanner);
    visit("RootCommand", self.RootCommand);
    visit("ShowHidden", self.ShowHidden);
    visit("Notify", self.Notify);
    visit("NotifyTimeout", self.NotifyTimeout);
    visit("PlaySound", self.PlaySound);
    visit("PlaySoundInterval", self.PlaySoundInterval);
    visit("PlaySoundSince", self.PlaySoundSince);
    visit("PlaySoundTo", self.PlaySoundTo);
    visit("Sounds", self.Sounds);
    visit("SoundUseCommand", self.SoundUseCommand);
    visit("SoundCommand", self.SoundCommand);
    visit("ScannerInfectedFiles", self.ScannerInfectedFiles);
    visit("ScannerIncurableFiles", self.ScannerIncurableFiles);
    visit("ScannerSuspiciousFiles", self.ScannerSuspiciousFiles);
    visit("ScannerActionAdware", self.ScannerActionAdware);
    visit("ScannerActionDialers", self.ScannerActionDialers);
    visit("ScannerActionJokes", self.ScannerActionJokes);
    visit("ScannerActionHacktools", self.ScannerActionHacktools);
    visit("ScannerActionRiskware", self.ScannerActionRiskware);
    visit("ScannerMaxFileSizeToScan", self.ScannerMaxFileSizeToScan);
    visit("ScannerScanFileTimeout", self.ScannerScanFileTimeout);
    visit("ScannerCheckArchives", self.ScannerCheckArchives);
    visit("ScannerExcludedPaths", self.ScannerExcludedPaths);
    visit("UpdateType", self.UpdateType);
    visit("UpdateTimeout", self.UpdateTimeout);
    visit("UseProxy", self.UseProxy);
    visit("ProxyAddress", self.ProxyAddress);
    visit("ProxyPort", self.ProxyPort);
    visit("UseProxyAuth", self.UseProxyAuth);
    visit("ProxyUser", self.ProxyUser);
    visit("ProxyPass", self.ProxyPass);
    visit("WarlinInit", self.WarlinInit);
    visit("WarlinPid", self.WarlinPid);
}

void pel_conf_t::read_values(const conf_map_if& map) {
    // A file without the key reads it as true, whatever the member held.
    ShowCloseInfo = true;
    reader_t reader{map};
    visit_keys(*this, reader);
    for (const std::string& path : PermanentScannerExcludedPaths)
        if (!pel_utils::is_vector_contains_path(path, ScannerExcludedPaths))
            ScannerExcludedPaths.push_back(path);
}

void pel_conf_t::write_values(conf_map_if& map) {
    writer_t writer{map};
    visit_keys(static_cast<const pel_conf_t&>(*this), writer);
}

int pel_conf_t::get_version() const {
    return 2;
}

void pel_conf_t::init_config(const std::string& path) {
    conf_path_in_use = path;
    const std::string defaults = default_conf_path();
    bool defaults_failed = false;
    try {
        common_conf_t::init_config(defaults);
    } catch (const std::exception& e) {
        PEL_LOG(3, gettext("Cannot read default configuration file at") << " " << defaults << " - " << e.what());
        defaults_failed = true;
    }
    try {
        common_conf_t::init_config(path);
    } catch (const std::exception& e) {
        if (defaults_failed)
            throw pel_error_t("", std::string(gettext("Cannot read configuration file")) + " " + path + " - " +
                                      e.what());
        PEL_LOG(6, gettext("initializing configuration") << " - " << e.what());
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
