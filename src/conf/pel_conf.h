#pragma once
// src/conf: configuration objects over INI files, and the agent interfaces they are given.
// Uses log, base and desktop; nothing above.
//
// The main program's own settings: fifty keys outside any section of
// "$HOME/.kavex/kavex-pel.conf", read over the packaged defaults.
#include <string>
#include <vector>

#include "conf/rights.h"
#include "conf/cmd_options.h"
#include "conf/changed_signal.h"
#include "conf/common_conf.h"

namespace pel {

class pel_conf_t : public common_conf_t {
public:
    typedef std::vector<std::string> list_t;

    pel_conf_t();

    void read_values(const conf_map_if& map) override;
    void write_values(conf_map_if& map) override;
    int get_version() const override;

    // Reads the packaged defaults, then the file at path, which later stores
    // write. Throws pel_error_t only when neither can be read.
    void init_config(const std::string& path);
    // Stores to the path given to init_config, then emits sig_changed.
    void store_config(bool from_agent);
    // In central-protection mode the rights the agent granted, otherwise all.
    const pel_rights::rights_t& get_rights() const;

    // Parses the command line into cmd_options, and lays it over the
    // settings; the paths to scan, this start's alone, are never laid over
    // the stored scan targets.
    void init_cmd_options(int argc, char* const* argv);
    void merge_options();

    // The packaged defaults, "/opt/kavex/doc/kavex-pel/kavex-pel.conf".
    static std::string default_conf_path();

    // Always among ScannerExcludedPaths: "/proc" and "/dev".
    static const list_t PermanentScannerExcludedPaths;
    // Appends to `paths` those of PermanentScannerExcludedPaths it lacks.
    static void keep_permanent_exclusions(list_t& paths);

    std::string Log;
    std::string Level;
    std::string AgentAddress;
    std::string SyslogFacility;
    std::string SyslogPriority;
    bool ToTrayOnClose = false;
    bool ShowCloseInfo = true;
    std::string Language;
    std::string PelSocket;
    bool QuarantineKeep = false;
    int QuarantineTimeout = 0;
    int QuarantineSize = 0;
    list_t ScanPathes;
    bool AutoScan = false;
    std::string Schedule;
    bool ExcludeRemote = false;
    std::string Scanner;
    std::string RootCommand;
    bool ShowHidden = false;
    bool Notify = false;
    int NotifyTimeout = 0;
    bool PlaySound = false;
    bool PlaySoundInterval = false;
    int PlaySoundSince = 0;
    int PlaySoundTo = 0;
    list_t Sounds;
    bool SoundUseCommand = false;
    std::string SoundCommand;
    std::string ScannerInfectedFiles;
    std::string ScannerIncurableFiles;
    std::string ScannerSuspiciousFiles;
    std::string ScannerActionAdware;
    std::string ScannerActionDialers;
    std::string ScannerActionJokes;
    std::string ScannerActionHacktools;
    std::string ScannerActionRiskware;
    int ScannerMaxFileSizeToScan = 0;
    int ScannerScanFileTimeout = 0;
    bool ScannerCheckArchives = false;
    list_t ScannerExcludedPaths;
    int UpdateType = 0;
    int UpdateTimeout = 0;
    bool UseProxy = false;
    std::string ProxyAddress;
    int ProxyPort = 0;
    bool UseProxyAuth = false;
    std::string ProxyUser;
    std::string ProxyPass;
    std::string WarlinInit;
    std::string WarlinPid;

    // "$HOME/.kavex/kavex-pel.conf" expanded; --conf replaces it.
    std::string user_conf_path;
    // A copy of --backtrace, made by merge_options.
    bool backtrace = false;
    cmd_options_t cmd_options;
    // Emitted after every successful store.
    changed_signal_t sig_changed;
    // The path given to init_config; store_config writes there.
    std::string conf_path_in_use;

protected:
    void visit_kinds(conf_keys_t& keys) const override;
    std::string stored_path() const override;

private:
    template <class Self, class Visitor>
    static void visit_keys(Self& self, Visitor& visit);
};

} // namespace pel
