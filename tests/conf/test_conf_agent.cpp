/*
 * Tests the agent layer conf_agent_t, which sits over a configuration map and exchanges a named
 * set of Section/Key parameters with an agent client chosen by application id. Through
 * installed_agent_t the tests switch es_mode, set the values the agent answers with, record what
 * is asked and sent, and make requests fail. update() asks the agent only in es_mode and writes
 * its answers into the map below; outside es_mode it changes nothing. save() writes every value to
 * the file; in es_mode, and only when the values did not come from the agent, it also sends the
 * layer's own parameters. A refused send leaves the file as it was, and a failed file write sends
 * nothing. The last test reaches the same path through common_conf_t::add_agent.
 */
#include <gtest/gtest.h>

#include "conf/agent_app_id.h"
#include "base/pel_error.h"
#include "conf/common_conf.h"
#include "conf/conf_agent.h"
#include "conf/conf_file.h"
#include "conf_test_support.h"

using namespace conf_test;

namespace {

typedef std::vector<std::string> items_t;
typedef std::map<std::string, std::string> params_t;

struct layer_fixture_t {
    // Every fixture gets a fresh directory and file. The layer owns one parameter,
    // Scanner/ScannerExcludedPaths, with an empty default; because its section is Scanner, it
    // appears in the file as /ScannerExcludedPaths.
    layer_fixture_t() : dir(temp_dir()), path(dir + "/kavex-pel.conf") {
        write_text(path, "#version: 2\nScannerExcludedPaths = /home/x\nLevel = warning\n");
        file.reset(new pel::conf_file_t(path));
        layer.reset(new pel::conf_agent_t(pel_agent::scanner_app_id(), file, "Scanner",
                                          params_t{{"Scanner/ScannerExcludedPaths", ""}}));
    }

    std::string dir;
    std::string path;
    boost::shared_ptr<pel::conf_map_if> file;
    boost::shared_ptr<pel::conf_agent_t> layer;
};

} // namespace

TEST(AgentAppIds, TheTwoIdentities) {
    // Equality compares both the number and the name, so the same number with another name is
    // unequal.
    EXPECT_EQ(7u, pel_agent::scanner_app_id().number);
    EXPECT_EQ("kavex-scanner", pel_agent::scanner_app_id().name);
    EXPECT_EQ(61u, pel_agent::warlin_app_id().number);
    EXPECT_EQ("kavex-warlin", pel_agent::warlin_app_id().name);
    EXPECT_NE(pel_agent::scanner_app_id(), pel_agent::warlin_app_id());
    EXPECT_EQ(pel_agent::agent_app_id_t(7, "kavex-scanner"), pel_agent::scanner_app_id());
    EXPECT_NE(pel_agent::agent_app_id_t(7, "other"), pel_agent::scanner_app_id());
}

// No installed_agent_t is in scope here, so no client is installed and agent_client() must throw
// std::logic_error.
TEST(AgentClient, UsingItWithoutOneInstalledIsAClearError) { EXPECT_THROW(pel::agent_client(), std::logic_error); }

TEST(ConfAgent, ParameterNamesOfItsOwnSectionLoseTheSection) {
    const boost::shared_ptr<pel::conf_map_if> file(new pel::conf_file_t);
    pel::conf_agent_t layer(pel_agent::scanner_app_id(), file, "Scanner",
                            params_t{{"Scanner/ScannerExcludedPaths", "/a"}, {"Other/Bar", "b"}});
    // The prefix is stripped only on an exact section match followed by a slash: Scanner/Foo
    // becomes /Foo, while ScannerX/Foo keeps its whole name.
    layer.add_param("Scanner/Foo", "f");
    layer.add_param("ScannerX/Foo", "g");
    // With an empty section no name is shortened, so Scanner/Foo is stored whole.
    pel::conf_agent_t no_section(pel_agent::scanner_app_id(), file, "", params_t{{"Scanner/Foo", "f"}});

    // The layer's own map is not what get_storage shows (that is the file's),
    // so look at it through what it writes through.
    installed_agent_t installed;
    // Only in es_mode does update() ask the agent, so the config below is what the layer will
    // receive.
    installed.agent.es_mode = true;
    installed.agent.config = params_t{
        {"Scanner/ScannerExcludedPaths", "/a"}, {"Other/Bar", "b"}, {"Scanner/Foo", "f"}, {"ScannerX/Foo", "g"}};
    layer.update();
    // The file's map shows how names were written through: the layer's own section becomes a bare
    // leading slash, other sections stay whole, and Scanner/Foo never appears in its full form.
    const auto& below = file->get_storage();
    EXPECT_EQ(1u, below.count("/ScannerExcludedPaths"));
    EXPECT_EQ(1u, below.count("/Foo"));
    EXPECT_EQ(1u, below.count("Other/Bar"));
    EXPECT_EQ(1u, below.count("ScannerX/Foo"));
    EXPECT_EQ(0u, below.count("Scanner/Foo"));

    // The second layer has no section, so the agent's Scanner/Foo lands under its full name as a
    // one-item vector.
    installed.agent.config = params_t{{"Scanner/Foo", "h"}};
    no_section.update();
    EXPECT_EQ(items_t{"h"}, file->get_storage().at("Scanner/Foo").get_vector());
}

TEST(ConfAgent, OutsideCentralProtectionNothingIsAskedOrSent) {
    layer_fixture_t f;
    installed_agent_t installed;
    // The agent holds a value, but es_mode is off, so update() neither asks it nor re-reads the
    // file that changed on disk.
    installed.agent.config = params_t{{"Scanner/ScannerExcludedPaths", "/server"}};

    write_text(f.path, "#version: 2\nScannerExcludedPaths = /changed-on-disk\n");
    f.layer->update();
    EXPECT_TRUE(installed.agent.asked.empty());
    // The file below is not read again either.
    EXPECT_EQ(items_t{"/home/x"}, f.layer->do_get_value("/ScannerExcludedPaths", conf_opt_value_t()).get_vector());

    // save still writes the file, with keys sorted, but sends nothing to the agent.
    f.layer->save(f.path, false, 2);
    EXPECT_TRUE(installed.agent.sent.empty());
    EXPECT_EQ("#version: 2\nLevel = warning\nScannerExcludedPaths = /home/x\n", read_text(f.path));
}

TEST(ConfAgent, UpdateWritesTheAgentsValuesThroughToTheFileBelow) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    installed.agent.config = params_t{{"Scanner/ScannerExcludedPaths", "/srv,/mnt/share"}};

    // The agent is asked once, by application name. Its comma-separated answer "/srv,/mnt/share"
    // becomes the two items /srv and /mnt/share. The layer's storage is the file's map itself, at
    // the same address.
    f.layer->update();
    ASSERT_EQ(items_t{"kavex-scanner"}, installed.agent.asked);
    EXPECT_EQ(items_t({"/srv", "/mnt/share"}),
              f.layer->do_get_value("/ScannerExcludedPaths", conf_opt_value_t()).get_vector());
    EXPECT_EQ(&f.file->get_storage(), &f.layer->get_storage());

    // On disk only at the next save; from_agent keeps it from going back.
    f.layer->save(f.path, true, 2);
    EXPECT_EQ("#version: 2\nLevel = warning\nScannerExcludedPaths = /srv,/mnt/share\n", read_text(f.path));
    EXPECT_TRUE(installed.agent.sent.empty());
}

TEST(ConfAgent, ParameterTheAgentDoesNotSendEndsEmpty) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    // The agent has no value for the parameter, so it ends empty; it keeps neither /home/x nor the
    // default "x" given here, and it is saved as an empty value.
    f.layer->update();
    EXPECT_TRUE(
        f.layer->do_get_value("/ScannerExcludedPaths", conf_opt_value_t(std::string("x"))).get_vector().empty());
    f.layer->save(f.path, true, 2);
    EXPECT_EQ("#version: 2\nLevel = warning\nScannerExcludedPaths = \n", read_text(f.path));
}

TEST(ConfAgent, FailedRequestLeavesEverythingAsItWas) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    installed.agent.fail_requests = true;
    // A failed request throws std::runtime_error, and the value read from the file stays in place.
    EXPECT_THROW(f.layer->update(), std::runtime_error);
    EXPECT_EQ(items_t{"/home/x"}, f.layer->do_get_value("/ScannerExcludedPaths", conf_opt_value_t()).get_vector());
}

TEST(ConfAgent, SaveSendsSectionSlashKeyNamesInCentralProtection) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    // Only the layer's parameter is sent, under its full Scanner/ScannerExcludedPaths name, with
    // the item that holds a space quoted. Level goes to the file alone.
    f.layer->do_set_value("/ScannerExcludedPaths", conf_opt_value_t(items_t{"/a b", "/c"}));
    f.layer->do_set_value("/Level", conf_opt_value_t(std::string("debug")));
    f.layer->save(f.path, false, 2);

    ASSERT_EQ(1u, installed.agent.sent.size());
    EXPECT_EQ("kavex-scanner", installed.agent.sent[0].first);
    EXPECT_EQ((params_t{{"Scanner/ScannerExcludedPaths", "\"/a b\",/c"}}), installed.agent.sent[0].second);
    // Only the layer's parameters are its own; every value reaches the file.
    EXPECT_EQ("#version: 2\nLevel = debug\nScannerExcludedPaths = \"/a b\",/c\n", read_text(f.path));
}

// The agent is asked before the file is replaced: what it refused is not
// stored here either, and no temporary file is left beside it.
TEST(ConfAgent, ARefusedSendLeavesTheFileAsItWas) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    installed.agent.fail_requests = true;
    // The file text is captured before the save so it can be compared after the refused send.
    const std::string before = read_text(f.path);
    f.layer->do_set_value("/ScannerExcludedPaths", conf_opt_value_t(std::string("/new")));
    EXPECT_THROW(f.layer->save(f.path, false, 2), std::runtime_error);
    EXPECT_EQ(before, read_text(f.path));
    // The directory holds one entry, the config file itself, so no temporary file is left.
    EXPECT_EQ(1, entries(f.dir));
}

TEST(ConfAgent, FailedFileSaveSendsNothing) {
    layer_fixture_t f;
    installed_agent_t installed;
    installed.agent.es_mode = true;
    // The path runs through a missing directory, so the file save throws pel_error_t and the send
    // never happens.
    EXPECT_THROW(f.layer->save(f.dir + "/no/such/file", false, 2), pel::pel_error_t);
    EXPECT_TRUE(installed.agent.sent.empty());
}

TEST(ConfAgent, AgentValuesOfPasswordsAreMaskedInLogLines) {
    const boost::shared_ptr<pel::conf_map_if> file(new pel::conf_file_t);
    // Debug lines replace both the constructor's default marked "(default)" and the agent's
    // ProxyPassword with eight asterisks, in both directions, while ProxyServer is logged as it
    // is. The value actually sent to the agent is the real one.
    log_recorder_t log(7);
    pel::conf_agent_t layer(pel_agent::scanner_app_id(), file, "Updater", params_t{{"Updater/ProxyPassword", "pw1"}});
    installed_agent_t installed;
    installed.agent.es_mode = true;
    installed.agent.config = params_t{{"Updater/ProxyPassword", "pw2"}, {"Updater/ProxyServer", "proxy"}};
    layer.update();
    layer.save(temp_dir() + "/c.conf", false, 2);
    EXPECT_FALSE(log.any_contains("pw1"));
    EXPECT_FALSE(log.any_contains("pw2"));
    EXPECT_TRUE(log.has(7, "Config line from agent(default):'Updater/ProxyPassword'='********'"));
    EXPECT_TRUE(log.has(7, "Config line from agent:'Updater/ProxyServer'='proxy'"));
    EXPECT_TRUE(log.has(7, "Config line to agent:'/ProxyPassword'='********'"));
    ASSERT_EQ(1u, installed.agent.sent.size());
    EXPECT_EQ("pw2", installed.agent.sent[0].second.at("Updater/ProxyPassword"));
}

namespace {

class one_key_conf_t : public pel::common_conf_t {
public:
    // An empty section makes the key a top-level key, stored as /ExcludedPaths.
    void read_values(const pel::conf_map_if& map) override {
        excluded = map.get_value("", "ExcludedPaths", excluded).get_vector();
    }
    void write_values(pel::conf_map_if& map) override { map.set_value("", "ExcludedPaths", excluded); }
    int get_version() const override { return 3; }

    std::vector<std::string> excluded;
};

} // namespace

TEST(ConfAgent, AddAgentThroughTheConfigurationBase) {
    const std::string dir = temp_dir();
    write_text(dir + "/w.conf", "#version: 3\nExcludedPaths = /local\n");
    installed_agent_t installed;
    one_key_conf_t conf;
    conf.init_config(dir + "/w.conf");
    // add_agent puts the layer over the file already loaded, and the member keeps the file's
    // value.
    conf.add_agent(pel_agent::warlin_app_id(), "Warlin", params_t{{"Warlin/ExcludedPaths", ""}});
    EXPECT_EQ(items_t{"/local"}, conf.excluded);

    conf.update(); // standalone: nothing changes
    EXPECT_EQ(items_t{"/local"}, conf.excluded);

    installed.agent.es_mode = true;
    installed.agent.config = params_t{{"Warlin/ExcludedPaths", "/central"}};
    // In es_mode update() asks the warlin application, and read_values then sees the central
    // value.
    conf.update();
    EXPECT_EQ(items_t{"kavex-warlin"}, installed.agent.asked);
    EXPECT_EQ(items_t{"/central"}, conf.excluded);
    // true marks the values as coming from the agent: they reach the file but are not sent.
    conf.store_config(dir + "/w.conf", true);
    EXPECT_TRUE(installed.agent.sent.empty());
    EXPECT_EQ("#version: 3\nExcludedPaths = /central\n", read_text(dir + "/w.conf"));

    conf.excluded = items_t{"/mine"};
    // With false, the locally changed member is sent under the name Warlin/ExcludedPaths.
    conf.store_config(dir + "/w.conf", false);
    ASSERT_EQ(1u, installed.agent.sent.size());
    EXPECT_EQ("kavex-warlin", installed.agent.sent[0].first);
    EXPECT_EQ((params_t{{"Warlin/ExcludedPaths", "/mine"}}), installed.agent.sent[0].second);
}
