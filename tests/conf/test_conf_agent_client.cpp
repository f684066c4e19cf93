// The agent layer of the configuration over the program's agent client and
// the stand-in agent.
#include <gtest/gtest.h>

#include "agent/agent_test_support.h"
#include "agent/pel_agent.h"
#include "base/pel_error.h"
#include "conf/conf_agent.h"
#include "conf/conf_file.h"
#include "conf_test_support.h"

using namespace agent_test;

namespace {

typedef std::map<std::string, std::string> params_t;
typedef std::vector<std::string> items_t;

struct live_layer_t {
    // The site starts with the given switches and the client connects to its address.
    // set_agent_client_source makes agent_client() return this client, and the destructor installs
    // an empty source again so later tests find no client.
    explicit live_layer_t(const std::vector<std::string>& switches)
        : site(switches), agent(site.address()), path(conf_test::temp_dir() + "/kavex-pel.conf") {
        pel::set_agent_client_source([this]() -> pel::agent_client_if& { return agent; });
        write_text(path, "#version: 2\nScannerExcludedPaths = /home/x\nLevel = warning\n");
        file.reset(new pel::conf_file_t(path));
        layer.reset(new pel::conf_agent_t(pel_agent::scanner_app_id(), file, "Scanner",
                                          params_t{{"Scanner/ScannerExcludedPaths", ""}}));
    }
    ~live_layer_t() { pel::set_agent_client_source(pel::agent_client_source_t()); }

    // Reads the layer's own parameter as items, with an empty value as the default.
    items_t excluded() const { return layer->do_get_value("/ScannerExcludedPaths", conf_opt_value_t()).get_vector(); }

    agent_site_t site;
    pel::pel_agent_t agent;
    std::string path;
    boost::shared_ptr<pel::conf_map_if> file;
    boost::shared_ptr<pel::conf_agent_t> layer;
};

} // namespace

TEST(ConfAgentLive, OutsideCentralProtectionTheAgentHearsNothing) {
    // The agent has a value, but es_mode is off, so neither update nor save makes any request to
    // the site.
    live_layer_t l({"--config", "Scanner/ScannerExcludedPaths=/srv"});
    l.layer->update();
    l.layer->save(l.path, false, 2);
    EXPECT_EQ(items_t{"/home/x"}, l.excluded());
    EXPECT_TRUE(requests(l.site.record).empty());
}

TEST(ConfAgentLive, ValuesComeFromTheAgentAndGoBackToIt) {
    // Values are given per application number; only the one for 7 belongs to the scanner layer,
    // and the value for 61 must not reach it.
    live_layer_t l({"--app-config", "7", "Scanner/ScannerExcludedPaths=/srv,/mnt/share", "--app-config", "61",
                    "Warlin/ExcludedPaths=/wrong"});
    l.agent.set_es_mode(true);
    l.layer->update();
    EXPECT_EQ(items_t({"/srv", "/mnt/share"}), l.excluded());

    l.layer->do_set_value("/ScannerExcludedPaths", conf_opt_value_t(items_t{"/a b"}));
    l.layer->save(l.path, false, 2);
    EXPECT_EQ("#version: 2\nLevel = warning\nScannerExcludedPaths = \"/a b\"\n", read_text(l.path));

    // Exactly one recorded request carries this code. Its fields are read in order: number, name,
    // one skipped field, the pair count, then each name and value, with nothing after them.
    const std::vector<request_t> stored = requests_of(l.site.record, 0x200e);
    ASSERT_EQ(1u, stored.size());
    wire_t w = stored[0].fields();
    EXPECT_EQ(7u, w.u32());
    EXPECT_EQ("kavex-scanner", w.str());
    w.u32();
    ASSERT_EQ(1u, w.u32());
    EXPECT_EQ("Scanner/ScannerExcludedPaths", w.str());
    EXPECT_EQ("\"/a b\"", w.str());
    EXPECT_TRUE(w.at_end());
}

TEST(ConfAgentLive, AParameterTheAgentDoesNotSendEndsEmpty) {
    // The agent knows only Scanner/Other, so the layer's parameter ends empty instead of keeping
    // /home/x.
    live_layer_t l({"--config", "Scanner/Other=1"});
    l.agent.set_es_mode(true);
    l.layer->update();
    EXPECT_TRUE(l.excluded().empty());
}

TEST(ConfAgentLive, AnAgentThatIsGoneLeavesTheFileAsItWas) {
    live_layer_t l({});
    l.agent.set_es_mode(true);
    // With the agent stopped, both update and save throw pel_error_t, and neither the value nor
    // the file changes.
    l.site.agent->Stop();
    EXPECT_THROW(l.layer->update(), pel::pel_error_t);
    EXPECT_EQ(items_t{"/home/x"}, l.excluded());
    // What the agent could not be given is not stored here either.
    const std::string before = read_text(l.path);
    l.layer->do_set_value("/ScannerExcludedPaths", conf_opt_value_t(std::string("/new")));
    EXPECT_THROW(l.layer->save(l.path, false, 2), pel::pel_error_t);
    EXPECT_EQ(before, read_text(l.path));
}
