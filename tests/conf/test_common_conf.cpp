/*
 * Tests the configuration base class through sample_conf_t, a subclass with one string key and one
 * int key in section Main. check_version accepts a file only when its first word is the exact
 * version line for get_version(). init_config loads and binds a file, then reads the members
 * through read_values. store_config writes them back through write_values into that same map. Each
 * failure must reach the caller as pel_error_t with a message that names the path.
 */
#include <gtest/gtest.h>

#include "base/pel_error.h"
#include "conf/common_conf.h"
#include "conf_test_support.h"

using namespace conf_test;

namespace {

// A configuration class of two keys, version 3.
class sample_conf_t : public pel::common_conf_t {
public:
    // Each member's current value is passed as the default, so a key that is absent from the map
    // leaves the member unchanged; reads counts how many times the values were read.
    void read_values(const pel::conf_map_if& map) override {
        name = map.get_value("Main", "Name", name).get_string();
        count = map.get_value("Main", "Count", count).get_int();
        ++reads;
    }
    void write_values(pel::conf_map_if& map) override {
        map.set_value("Main", "Name", name);
        map.set_value("Main", "Count", count);
    }
    int get_version() const override { return 3; }

    std::string name = "initial";
    int count = 7;
    int reads = 0;
};

} // namespace

TEST(CommonConf, CheckVersion) {
    const std::string dir = temp_dir();
    // Each case pairs a file text with the result check_version must give. "#version:3" with no
    // space, a non-number, a missing '#' and an empty file are all rejected.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"#version: 3\n[Main]\n", true},
        {"#version: 2\n", false},
        {"\n#version: 3\n", true}, // the first word counts,
                                   // wherever it stands
        {"#version:3\n", false},
        {"#version: x\n", false},
        {"version: 3\n", false},
        {"", false},
    };
    sample_conf_t conf;
    for (const auto& c : cases) {
        write_text(dir + "/c.conf", c.first);
        EXPECT_EQ(c.second, conf.check_version(dir + "/c.conf")) << c.first;
    }
}

TEST(CommonConf, CheckVersionOfAMissingFileIsFalseWithAnInfoLine) {
    const std::string path = temp_dir() + "/none.conf";
    // The recorder keeps log lines so has(6, ...) can find the info line that names the path and
    // the errno text.
    log_recorder_t log(6);
    EXPECT_FALSE(sample_conf_t().check_version(path));
    EXPECT_TRUE(log.has(6, "cannot open " + path + " - No such file or directory"));
}

TEST(CommonConf, InitConfigReadsAndStoreConfigWritesTheMembers) {
    const std::string dir = temp_dir();
    write_text(dir + "/in.conf", "#version: 3\n[Main]\nName = alpha beta\nOther = kept\n");
    sample_conf_t conf;
    conf.init_config(dir + "/in.conf");
    // The value holds a space, so get_string returns it in quoted form and the member stores the
    // quote characters too.
    EXPECT_EQ("\"alpha beta\"", conf.name);
    EXPECT_EQ(7, conf.count); // missing key: the member keeps its value

    conf.count = 9;
    conf.store_config(dir + "/out.conf", false);
    // The saved text still has Other, which no member writes, because the map loaded by
    // init_config is the one stored; keys come out sorted within [Main].
    EXPECT_EQ("#version: 3\n[Main]\nCount = 9\nName = \"alpha beta\"\nOther = kept\n", read_text(dir + "/out.conf"));
}

TEST(CommonConf, InitConfigFailureKeepsThePreviousBackEnd) {
    const std::string dir = temp_dir();
    write_text(dir + "/good.conf", "[Main]\nName = good\n");
    sample_conf_t conf;
    conf.init_config(dir + "/good.conf");
    try {
        // This call must throw with the missing path in its message and leave good.conf bound,
        // which the update() below relies on.
        conf.init_config(dir + "/missing.conf");
        FAIL();
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("init_config(): Failed to open file:" + dir + "/missing.conf"))
            << e.what();
    }
    write_text(dir + "/good.conf", "[Main]\nName = changed\n");
    conf.update(); // still the first file
    EXPECT_EQ("changed", conf.name);
}

TEST(CommonConf, InitConfigTurnsAParseErrorIntoPelError) {
    const std::string dir = temp_dir();
    sample_conf_t conf;
    try {
        // A directory cannot be parsed as a file, and init_config reports that as pel_error_t with
        // its own prefix in front of the path.
        conf.init_config(dir);
        FAIL();
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("init_config(): Error while parsing config " + dir)) << e.what();
    }
}

TEST(CommonConf, StoreFailurePropagates) {
    const std::string dir = temp_dir();
    write_text(dir + "/in.conf", "[Main]\nName = a\n");
    sample_conf_t conf;
    conf.init_config(dir + "/in.conf");
    // The target directory does not exist, so writing the file fails and store_config must throw.
    EXPECT_THROW(conf.store_config(dir + "/no/such/dir.conf", false), pel::pel_error_t);
}
