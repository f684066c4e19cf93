// Statistics of threats dealt with, as the stand-in agent receives them.
#include <gtest/gtest.h>

#include "agent/agent.h"
#include "agent/pel_agent.h"
#include "agent/pel_agent_stat.h"
#include "agent_test_support.h"
#include "base/values.h"

using namespace agent_test;
using namespace kavex::parser;

namespace {

// Builds one report line; rest carries the threat name on threat lines and the archive kind on
// archive lines, and stays empty otherwise.
entry_t line(unsigned long level, const std::string& path, entry_type type, entry_global_type group,
             const std::string& rest = "") {
    return entry_t(level, path, type, group, rest);
}

// A single threat line and the line recording its cure; together they are the smallest report that
// yields exactly one record.
const entry_t infected = line(0, "/home/u/a.exe", entry_infected, global_threat, "EICAR-Test-File");
const entry_t cured = line(0, "/home/u/a.exe", entry_cured, global_action);

// An archive with two infected members and one it could not read.
const std::vector<entry_t> archive = {
    line(0, "/home/u/x.zip", entry_archive, global_archive, "ZIP"),
    line(1, "/home/u/x.zip/one.exe", entry_infected, global_threat, "Trojan.A"),
    line(1, "/home/u/x.zip/two.com", entry_probably_infected, global_threat, "Heur.B"),
    line(1, "/home/u/x.zip/three", entry_read_error, global_error),
    line(1, "/home/u/x.zip/four", entry_ok, global_clean),
};

// Fields are in the order each record is read off the wire, so decode can fill them one after
// another.
struct record_t {
    std::string object;
    unsigned object_type;
    std::string user;
    std::string infection;
    unsigned infection_type;
    unsigned treatment;
};

// Reads a u32 record count, then that many records field by field; the at_end check fails the test
// if bytes remain after the last record, so a wrong count or an extra field does not pass
// unnoticed.
std::vector<record_t> decode(const request_t& request) {
    wire_t w = request.fields();
    std::vector<record_t> out;
    for (std::uint32_t n = w.u32(); n > 0; --n) {
        record_t r;
        r.object = w.str();
        r.object_type = w.u32();
        r.user = w.str();
        r.infection = w.str();
        r.infection_type = w.u32();
        r.treatment = w.u32();
        out.push_back(r);
    }
    EXPECT_TRUE(w.at_end());
    return out;
}

} // namespace

TEST(AgentStat, InfectionTypesOfThreatsAndErrors) {
    using kavex::relvo::KxInfectionType::get_infection_type;
    // Infected and immunized both map to 1; the loop after this one expects 0 for every entry type
    // from entry_aborted_permission to entry_nesting_limit inclusive.
    const std::pair<entry_type, unsigned> threats[] = {{entry_probably_infected, 4},
                                                       {entry_modification, 2},
                                                       {entry_infected, 1},
                                                       {entry_immunized, 1},
                                                       {entry_adware, 5},
                                                       {entry_dialer, 6},
                                                       {entry_joke, 7},
                                                       {entry_riskware, 8},
                                                       {entry_hacktool, 9}};
    for (const auto& t : threats)
        EXPECT_EQ(t.second, get_infection_type(line(0, "/a", t.first, global_threat))) << t.first;
    // The loop walks the enum as ints, so it counts on the error kinds lying contiguously between
    // these two values.
    for (int type = entry_aborted_permission; type <= entry_nesting_limit; ++type)
        EXPECT_EQ(0u, get_infection_type(line(0, "/a", static_cast<entry_type>(type), global_error)));
    // An entry type that is not a threat kind but is marked global_threat must throw rather than
    // fall back to a default type.
    EXPECT_THROW(get_infection_type(line(0, "/a", entry_cured, global_threat)),
                 kavex::relvo::KxInfectionType::unknown_virus_exception);
}

TEST(AgentStat, TreatmentBitsOfReportLines) {
    // One-line reports show each entry type's bit on its own; the read, open and read-link errors
    // share 0x20, and the types paired with 0 add no bit.
    const std::pair<entry_type, unsigned> bits[] = {{entry_write_error, 0x40},
                                                    {entry_read_error, 0x20},
                                                    {entry_open_error, 0x20},
                                                    {entry_read_link_error, 0x20},
                                                    {entry_no_memory, 0x10000},
                                                    {entry_crc_error, 0x2000},
                                                    {entry_decompression_error, 0x80},
                                                    {entry_password_protected, 0x100},
                                                    {entry_archive, 0x1000},
                                                    {entry_cured, 0x8},
                                                    {entry_removed, 0x200},
                                                    {entry_moved, 0x400},
                                                    {entry_ignored, 0x4000000},
                                                    {entry_infected, 0},
                                                    {entry_incurable, 0},
                                                    {entry_packed, 0},
                                                    {entry_too_large, 0},
                                                    {entry_ok, 0}};
    for (const auto& b : bits)
        EXPECT_EQ(b.second, pel::agent_stat::get_treatment({line(0, "/a", b.first, global_none)})) << b.first;
    EXPECT_EQ(0u, pel::agent_stat::get_treatment({}));
    // The archive report ORs its lines together: 0x1000 from the archive line and 0x20 from the
    // read error, with 0 from the threat and clean lines, giving 0x1020.
    EXPECT_EQ(0x1020u, pel::agent_stat::get_treatment(archive));
}

TEST(AgentStat, RecordsOfOneReport) {
    // An empty report yields no records, and so does one holding only the archive header and a
    // clean member.
    EXPECT_TRUE(pel::agent_stat::get_vir_info_list({}, entry_cured).empty());
    EXPECT_TRUE(pel::agent_stat::get_vir_info_list({archive[0], archive[4]}, entry_cured).empty());

    // The caller's action adds its bit to every record.
    const struct {
        entry_type action;
        unsigned bit;
    } actions[] = {{entry_cured, 0x8}, {entry_removed, 0x200}, {entry_moved, 0x400}, {entry_ignored, 0x4000000}};
    // For the archive report, the three members that are threats or errors become records in
    // report order; the archive line itself and the clean member do not.
    for (const auto& a : actions) {
        const auto list = pel::agent_stat::get_vir_info_list(archive, a.action);
        ASSERT_EQ(3u, list.size());
        const char* objects[] = {"/home/u/x.zip/one.exe", "/home/u/x.zip/two.com", "/home/u/x.zip/three"};
        const unsigned types[] = {1, 4, 0};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(objects[i], list[i].object_name);
            EXPECT_EQ(0u, list[i].object_type);
            EXPECT_EQ(pel::values::user(), list[i].user_name);
            EXPECT_EQ(types[i], list[i].infection_type);
            // Each record carries the whole report's treatment rather than its own line's. For
            // entry_moved that is 0x1020 | 0x400 = 0x1420.
            EXPECT_EQ(0x1020u | a.bit, list[i].treatment);
        }
        EXPECT_EQ("Trojan.A", list[0].infection_name);
    }
}

TEST(AgentStat, OneMessageUnderTheIdentityOfTheFinder) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    // Requests that tell the two connections apart.
    agent.i_am(pel_agent::scanner_app_id(), "u", "");
    agent.i_am(pel_agent::warlin_app_id(), "u", "");
    // Each i_am call's connection is taken from the first and second recorded 0x2012 requests, in
    // the order of the calls above.
    const int scanner_conn = requests_of(site.record, 0x2012).at(0).conn;
    const int warlin_conn = requests_of(site.record, 0x2012).at(1).conn;
    ASSERT_NE(scanner_conn, warlin_conn);

    // Outside central protection nothing is sent.
    pel::send_agent_stat(agent, false, {infected, cured}, entry_cured);
    EXPECT_TRUE(requests_of(site.record, 0x2013).empty());

    agent.set_es_mode(true);
    // The second argument picks the connection. The call with false goes out on the scanner's
    // connection and the call with true on warlin's, as sent[0] and sent[1] show.
    pel::send_agent_stat(agent, false, {infected, cured}, entry_cured);
    pel::send_agent_stat(agent, true, {infected, cured}, entry_cured);
    pel::send_agent_stat(agent, false, archive, entry_moved);
    // Nothing to report, nothing sent.
    pel::send_agent_stat(agent, false, {}, entry_cured);
    pel::send_agent_stat(agent, false, {archive[0], archive[4]}, entry_cured);

    const std::vector<request_t> sent = requests_of(site.record, 0x2013);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(scanner_conn, sent[0].conn);
    EXPECT_EQ(warlin_conn, sent[1].conn);
    EXPECT_EQ(scanner_conn, sent[2].conn);
    // For {infected, cured}, only the infected line becomes a record. Its treatment is the cured
    // line's 0x8 ORed with the action's 0x8, which is still 0x8.
    for (int i = 0; i < 2; ++i) {
        const std::vector<record_t> records = decode(sent[i]);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("/home/u/a.exe", records[0].object);
        EXPECT_EQ(0u, records[0].object_type);
        EXPECT_EQ(pel::values::user(), records[0].user);
        EXPECT_EQ("EICAR-Test-File", records[0].infection);
        EXPECT_EQ(1u, records[0].infection_type);
        EXPECT_EQ(0x8u, records[0].treatment);
    }
    const std::vector<record_t> records = decode(sent[2]);
    ASSERT_EQ(3u, records.size());
    for (const record_t& r : records)
        EXPECT_EQ(0x1000u | 0x20u | 0x400u, r.treatment);
    EXPECT_EQ(4u, records[1].infection_type);
    EXPECT_EQ(0u, records[2].infection_type);
}

TEST(AgentStat, FailuresAreLoggedNotThrown) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    agent.set_es_mode(true);
    kavex_test::log_capture log(4);

    // A threat of no known kind abandons the whole report.
    pel::send_agent_stat(agent, true, {infected, line(0, "/b", entry_cured, global_threat)}, entry_cured);
    EXPECT_TRUE(requests_of(site.record, 0x2013).empty());
    EXPECT_TRUE(log.has(4, "cannot send Warlin statistics - std::exception"));

    site.agent->Stop();
    pel::send_agent_stat(agent, false, {infected}, entry_removed);
    EXPECT_TRUE(log.has(4, "cannot send Scanner statistics - file " + site.address() + " does not exist"));
}

TEST(AgentStat, ThroughTheProgramsClient) {
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string record = dir.file("record");
    pel::set_agent_address_source([socket] { return "local:" + socket; });
    KxAgentStandIn stand_in({"--unix", socket, "--record", record});

    pel::agent()->set_es_mode(true);
    // Both accessors return the same object, so send_agent_stat without an agent argument uses the
    // client switched to es mode just above.
    EXPECT_EQ(&pel::agent(), &pel::agent_client());
    pel::send_agent_stat(true, {infected, cured}, entry_cured);
    ASSERT_EQ(1u, requests_of(record, 0x2013).size());
    EXPECT_EQ("/home/u/a.exe", decode(requests_of(record, 0x2013)[0]).at(0).object);
    // pel::agent() is not local to this test, so es mode is switched back off to keep it from
    // carrying into other tests.
    pel::agent()->set_es_mode(false);
}
