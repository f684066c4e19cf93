// Our peers read and write these archives with Boost.Serialization: what we
// write must load in Boost's own text archive, and what Boost writes must
// load in ours, byte for byte the same values.
#include <gtest/gtest.h>

#include <sstream>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "sockets/ipc_command.h"
#include "sockets/ipc_message.h"
#include "monitor/sp_ipc.h"

using kavex::ipc::command_t;
using kavex::ipc::message_t;

namespace {

// The message as a Boost-based peer declares it.
struct peer_message_t {
    // Order matters: serialize below sends component, priority, format and args in that sequence,
    // and message_t's archive text is read and written against exactly this sequence.
    std::string component;
    // The default of 6 is the same priority a default message_t writes, as the empty-message text
    // in the other test file shows.
    int priority = 6;
    std::string format;
    std::vector<std::string> args;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& component& priority& format& args;
    }
};

// Holds all 256 char values, NUL and line feed included, so each string must come through as a
// length-prefixed run rather than being split on blanks or newlines.
std::string every_byte() {
    std::string s;
    for (int c = 0; c < 256; ++c)
        s.push_back(static_cast<char>(c));
    return s;
}

// The cases cover no arguments, quotes, commas and backslashes, a line feed inside a value, an
// empty value, every byte, and an empty command name.
std::vector<command_t> sample_commands() {
    return {
        command_t("show"),
        command_t("scan")("args", "\"/home/u/My Files\",/tmp/a\\,b"),
        command_t("notify")("threat", "1")("path", "/tmp/x y\nz")("noncurable", "yes")("report", ""),
        command_t("report")("bytes", every_byte()),
        command_t(""),
    };
}

} // namespace

// A Boost peer reads a command as a string followed by a map, so our operator<< must produce
// exactly those two objects in that order.
TEST(BoostPeer, ReadsWhatWeWrite) {
    for (const command_t& sent : sample_commands()) {
        std::stringstream wire;
        wire << sent;
        boost::archive::text_iarchive ar(wire);
        std::string name;
        std::map<std::string, std::string> args;
        ar >> name >> args;
        EXPECT_EQ(sent.name, name);
        EXPECT_EQ(sent.args, args);
    }

    // A negative priority checks that the signed int survives in both directions.
    message_t m("%1% is %2%");
    m.component = "Warlin Guard";
    m.priority = -2;
    m.args = {"/tmp/x y", "", every_byte()};
    std::istringstream wire(m.get_archive());
    boost::archive::text_iarchive ar(wire);
    peer_message_t got;
    ar >> got;
    EXPECT_EQ(m.component, got.component);
    EXPECT_EQ(m.priority, got.priority);
    EXPECT_EQ(m.format, got.format);
    EXPECT_EQ(m.args, got.args);
}

TEST(BoostPeer, WeReadWhatItWrites) {
    for (const command_t& sent : sample_commands()) {
        std::stringstream wire;
        {
            boost::archive::text_oarchive ar(wire);
            ar << sent.name << sent.args;
        }
        command_t got;
        wire >> got;
        EXPECT_EQ(sent.name, got.name);
        EXPECT_EQ(sent.args, got.args);
    }

    peer_message_t pm;
    pm.component = "Warlin Guard";
    pm.priority = 3;
    pm.format = "%1%";
    pm.args = {every_byte(), " "};
    std::ostringstream wire;
    {
        boost::archive::text_oarchive ar(wire);
        ar << pm;
    }
    message_t m;
    m.load_archive(wire.str());
    EXPECT_EQ(pm.component, m.component);
    EXPECT_EQ(pm.priority, m.priority);
    EXPECT_EQ(pm.format, m.format);
    EXPECT_EQ(pm.args, m.args);

    // The largest unsigned long and a key with no named stat check that read_counters keeps full
    // 64-bit values and unknown keys; 4096 is the read limit passed to it.
    const kavex::ipc::sp_ipc_t::counters_t counters = {{warlin::stats::files_scanned, 1ul},
                                                       {warlin::stats::deleted, 18446744073709551615ul},
                                                       {static_cast<warlin::stats::count_t>(42), 7ul}};
    std::stringstream reply;
    {
        boost::archive::text_oarchive ar(reply);
        ar << counters;
    }
    EXPECT_EQ(counters, kavex::ipc::read_counters(*reply.rdbuf(), 4096));
}
