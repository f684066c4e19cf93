#pragma once
// The on-access monitor's configuration, "$HOME/.kavex/kavex-warlin.conf":
// twenty-seven keys outside any section, read over the packaged defaults. The
// monitor daemon reads the same file; every store tells it where the
// program listens for its notifications.
#include <string>
#include <vector>

#include "conf/changed_signal.h"
#include "conf/common_conf.h"

namespace pel {

class warlin_conf_t : public common_conf_t {
public:
    typedef std::vector<std::string> list_t;

    warlin_conf_t();

    void read_values(const conf_map_if& map) override;
    void write_values(conf_map_if& map) override;
    int get_version() const override;

    // Reads the packaged defaults, then the file at path when it is of this
    // version; later stores write to path. Throws pel_error_t only when
    // neither can be read.
    void init_config(const std::string& path, const std::string& defaults = default_conf_path());
    // Stores to the path given to init_config, then emits sig_changed (the
    // monitor is told to reload). A failed write throws and emits nothing.
    void store_config(bool from_agent);
    // The same store, without sig_changed: the caller restarts the monitor.
    void store_config_dont_restart();

    // The packaged defaults, "/opt/kavex/doc/kavex-pel/kavex-warlin.conf".
    static std::string default_conf_path();

    std::string Address;
    std::string Log;
    std::string Level;
    bool SendEmail = false;
    std::string MailCommand;
    std::string MailTemplate;
    std::string HostMaster;
    std::string PidFile;
    int MaxFileSizeToScan = 0;
    bool MakeBackup = false;
    std::string MainSocket;
    std::string Socket;
    // Where the monitor sends its notifications: the socket this program
    // listens on, which the program sets before it stores the file; the
    // first read sets the packaged socket. Never read from a file.
    std::string PelSocket;
    bool CheckArchives = false;
    bool CheckEMailFiles = false;
    int ScanFileTimeout = 0;
    std::string InfectedFiles;
    std::string SuspiciousFiles;
    std::string IncurableFiles;
    std::string ActionAdware;
    std::string ActionDialers;
    std::string ActionJokes;
    std::string ActionRiskware;
    std::string ActionHacktools;
    list_t IncludedPaths;
    list_t ExcludedPaths;
    std::string ExternalProgram;

    // Emitted after every store_config that succeeded.
    changed_signal_t sig_changed;
    // The path given to init_config; stores write there.
    std::string conf_path_in_use;

protected:
    void visit_kinds(conf_keys_t& keys) const override;
    std::string stored_path() const override;

private:
    template <class Self, class Visitor>
    static void visit_keys(Self& self, Visitor& visit);
};

} // namespace pel
