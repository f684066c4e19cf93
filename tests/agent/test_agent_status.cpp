/*
 * Checks pel_agent_status_t, which turns an agent state and code pair into texts and yes/no
 * predicates, and rights_t, which turns the agent's answer about numbered rights into six flags.
 * One test runs the status table and checks every text and predicate for each pair. Smaller tests
 * cover the error and status texts, comparison and assignment. The rights tests check what a
 * partial or foreign answer leaves set, the order of the requested ids, and the assertion on an
 * index past the last right.
 */
#include <gtest/gtest.h>

#include <string>

#include "agent/agent_status.h"
#include "conf/rights.h"

namespace {

// Appended to exactly those expected texts whose case also expects require_reconfigure, for
// example (-1, 1), (1, 0) and (3, 1).
const std::string reconfigure = ", please specify correct connection settings.";
// Prefix of the state 3 texts, except code 6, which has a text of its own.
const std::string unavailable = " Agent is temporarily unavailable";

struct status_case_t {
    int state;
    int code;
    std::string nice;
    // Expected predicate results, written as 0 or 1 and checked in this order in the loop. Per the
    // table, es_ok holds only in state 2, es_online only for (2, 0), es_wait only in state 3, and
    // bad_creds for code 3 whatever the state.
    bool es_ok, es_online, es_wait, standalone, bad_creds, require_login, require_reconfigure;
};

// In the untranslated locale the tests run in.
const status_case_t status_cases[] = {
    {-1, 1, "Unable to connect to central protection server" + reconfigure, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, "Agent is not responding", 0, 0, 0, 0, 0, 0, 0},
    {1, 0, "Agent is operating in standalone mode" + reconfigure, 0, 0, 0, 1, 0, 0, 1},
    {2, 0, "Agent is ready", 1, 1, 0, 0, 0, 0, 0},
    {2, 5, "Agent is ready", 1, 0, 0, 0, 0, 0, 0},
    {2, 3, "Agent is ready", 1, 0, 0, 0, 1, 0, 0},
    {3, 0, unavailable + ": Waiting approval from administrator of anti-virus network", 0, 0, 1, 0, 0, 0, 0},
    {3, 1, unavailable + ": Invalid server name/port" + reconfigure, 0, 0, 1, 0, 0, 0, 1},
    {3, 2, unavailable + ": Invalid public key" + reconfigure, 0, 0, 1, 0, 0, 0, 1},
    {3, 4, unavailable + ": Login and password are required" + reconfigure, 0, 0, 1, 0, 0, 1, 1},
    {3, 5, unavailable + ": Request for approval has been rejected" + reconfigure, 0, 0, 1, 0, 0, 0, 1},
    {3, 6, "Agent is receiving data from the central protection server. Please wait until data transfer is complete.",
     0, 0, 1, 0, 0, 0, 0},
    {3, 7, unavailable + ": Provided public key does not belong to the specified server." + reconfigure, 0, 0, 1, 0, 0,
     0, 1},
    {4, 3, "Agent error: Authentication error" + reconfigure, 0, 0, 0, 0, 1, 0, 1},
    {4, 4, "Agent error: Login and password are required" + reconfigure, 0, 0, 0, 0, 0, 1, 1},
    {4, 6,
     "Agent error: Agent is receiving data from the central protection server. Please wait until data transfer is "
     "complete.",
     0, 0, 0, 0, 0, 0, 0},
    {4, 9, "Agent error: Agent has encountered an unknown error - 9", 0, 0, 0, 0, 0, 0, 0},
    {4, -2, "Agent error: Agent has encountered an unknown error - -2", 0, 0, 0, 0, 0, 0, 0},
    {4, 8, "Agent error: Agent has encountered an unknown error - 8", 0, 0, 0, 0, 0, 0, 0},
    {5, 4, "Agent has encountered an unknown status - 5", 0, 0, 0, 0, 0, 0, 0},
    {7, 0, "Agent has encountered an unknown status - 7", 0, 0, 0, 0, 0, 0, 0},
    {-2, 3, "Agent has encountered an unknown status - -2", 0, 0, 0, 0, 1, 0, 0},
};

} // namespace

TEST(AgentStatus, TextsAndPredicatesOfEveryStateAndCode) {
    for (const status_case_t& c : status_cases) {
        const pel::pel_agent_status_t s(c.state, c.code);
        // Labels any failure with its pair, since every case runs inside one test.
        SCOPED_TRACE("(" + std::to_string(c.state) + ", " + std::to_string(c.code) + ")");
        EXPECT_EQ(c.nice, s.nice_desc());
        EXPECT_EQ(c.es_ok, s.es_ok());
        EXPECT_EQ(c.es_online, s.es_online());
        EXPECT_EQ(c.es_wait, s.es_wait());
        EXPECT_EQ(c.standalone, s.agent_standalone());
        EXPECT_EQ(c.bad_creds, s.bad_creds());
        EXPECT_EQ(c.require_login, s.require_login());
        EXPECT_EQ(c.require_reconfigure, s.require_reconfigure());
    }
}

TEST(AgentStatus, ErrorTextIsEmptyOnlyWhileCentralProtectionWorks) {
    // Code 4 gives an error text in state 1 but none in state 2, and the status text of state 2
    // ignores the code.
    EXPECT_EQ("", pel::pel_agent_status_t(2, 4).error_desc());
    EXPECT_EQ("Login and password are required", pel::pel_agent_status_t(1, 4).error_desc());
    EXPECT_EQ("Agent is ready", pel::pel_agent_status_t(2, 4).status_desc());
}

TEST(AgentStatus, ComparisonLooksAtBothFields) {
    // Pairs that differ in state alone or in code alone both compare unequal.
    EXPECT_FALSE(pel::pel_agent_status_t(2, 0) != pel::pel_agent_status_t(2, 0));
    EXPECT_TRUE(pel::pel_agent_status_t(2, 0) != pel::pel_agent_status_t(2, 1));
    EXPECT_TRUE(pel::pel_agent_status_t(2, 0) != pel::pel_agent_status_t(3, 0));
    pel::pel_agent_status_t s(-1, 1);
    s = pel::pel_agent_status_t(4, 3);
    EXPECT_EQ(4, s.state());
    EXPECT_EQ(3, s.code());
}

TEST(Rights, FromTheAgentsAnswer) {
    using namespace pel_rights;
    struct case_t {
        std::map<unsigned int, bool> received;
        // Indexed by rights_enum. Per the cases, ids 47, 48, 50, 51, 52 and 54 map to indexes 0 to
        // 5 in that order, an id missing from the answer leaves its right true, and other ids such
        // as 99, 49 or 53 are ignored.
        bool expected[rights_enum_size];
    } cases[] = {
        {{}, {1, 1, 1, 1, 1, 1}},
        {{{47, true}, {54, false}}, {1, 1, 1, 1, 1, 0}},
        {{{47, false}, {54, false}, {99, true}}, {0, 1, 1, 1, 1, 0}},
        {{{47, false}, {48, false}, {50, false}, {51, false}, {52, false}, {54, false}}, {0, 0, 0, 0, 0, 0}},
        // 49 and 53 are not rights of this program.
        {{{49, false}, {53, false}, {50, false}}, {1, 1, 0, 1, 1, 1}},
    };
    for (const case_t& c : cases) {
        const rights_t rights(c.received);
        // The copy must report the same six flags as the original.
        const rights_t copy = rights;
        for (int i = 0; i < rights_enum_size; ++i) {
            EXPECT_EQ(c.expected[i], rights.get(static_cast<rights_enum>(i)))
                << right_name(static_cast<rights_enum>(i));
            EXPECT_EQ(c.expected[i], copy.get(static_cast<rights_enum>(i)));
        }
    }
    // A rights_t built with no answer grants every right.
    for (int i = 0; i < rights_enum_size; ++i)
        EXPECT_TRUE(rights_t().get(static_cast<rights_enum>(i)));
}

TEST(Rights, RequestedIdsInIndexOrder) {
    EXPECT_EQ((std::vector<unsigned int>{47, 48, 50, 51, 52, 54}), pel_rights::rights_t::get_request());
}

TEST(RightsDeathTest, AnIndexOutsideTheSixStops) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    // Index 6 is one past the last right; only a debug build stops there, hence the skip under
    // NDEBUG.
    EXPECT_DEATH(pel_rights::rights_t().get(pel_rights::rights_enum_size), "");
#endif
}
