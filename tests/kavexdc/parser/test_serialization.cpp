/*
 * Checks the Boost text-archive form of parser entries and statistics. An entry is written as its
 * five fields in a fixed order and reads back equal, and unknown type or group numbers in an
 * archive are refused with std::runtime_error. The statistics counters round-trip, and the shared
 * reports container is written byte for byte like a plain vector of path and entry-list pairs. The
 * save and load helpers wrap one object in a text archive in each direction.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/entry_serialization.h"
#include "kavexdc/parser/stats.h"
#include "kavexdc/parser/stats_serialization.h"

using namespace kavex::parser;

namespace {

// Writes value into a fresh text archive and returns the text; the inner scope ends the archive
// before out.str() is read, so the returned text holds the finished archive.
template <class T>
std::string save(const T& value) {
    std::ostringstream out;
    {
        boost::archive::text_oarchive ar(out);
        ar << value;
    }
    return out.str();
}

// Reads one T back from text made by save; T must be default-constructible, and a malformed or
// refused archive throws out of ar >> value.
template <class T>
T load(const std::string& text) {
    std::istringstream in(text);
    boost::archive::text_iarchive ar(in);
    T value;
    ar >> value;
    return value;
}

} // namespace

TEST(EntrySerialization, FiveFieldsInOrder) {
    // Both strings are 10 characters long, and the path holds a space, so the length written
    // before each string is what keeps the space from splitting the field.
    const entry_t e(2, "/a b/c.exe", entry_infected, global_threat, "EICAR Test");
    const std::string text = save(e);
    // Level, path (length and text), type, group, rest.
    EXPECT_NE(std::string::npos, text.find(" 2 10 /a b/c.exe 32 6 10 EICAR Test")) << text;
    EXPECT_EQ(e, load<entry_t>(text));

    // A default entry and an entry with an empty path and a rest that starts with a space must
    // both survive the length-prefixed form inside a vector.
    const std::vector<entry_t> list = {e, entry_t(), entry_t(0, "", entry_archive, global_error, " ZIP")};
    EXPECT_EQ(list, load<std::vector<entry_t>>(save(list)));
}

TEST(EntrySerialization, UnknownKindsAreRefused) {
    // In this archive the path "/x" is followed by the type and group numbers 32 and 6; each case
    // swaps those two numbers for others.
    const std::string good = save(entry_t(0, "/x", entry_infected, global_threat, "V"));
    const struct {
        const char* fields;
        bool loads;
    } cases[] = {
        {"/x 38 6 ", true},  {"/x 0 0 ", true},   {"/x 39 6 ", false},
        {"/x -1 6 ", false}, {"/x 32 7 ", false}, {"/x 32 -3 ", false},
    };
    for (const auto& c : cases) {
        std::string text = good;
        // The searched text is exactly eight characters, so only the path and the two numbers are
        // replaced. Type 38 with group 6 and type 0 with group 0 load, while type 39 or -1 and
        // group 7 or -3 throw.
        text.replace(text.find("/x 32 6 "), 8, c.fields);
        if (c.loads)
            EXPECT_NO_THROW(load<entry_t>(text)) << c.fields;
        else
            EXPECT_THROW(load<entry_t>(text), std::runtime_error) << c.fields;
    }
}

TEST(StatsSerialization, CountersRoundTrip) {
    kavex::stats::stats_t s;
    s.add("/a",
          {entry_t(0, "/a", entry_archive, global_archive, ""), entry_t(1, "/a/b", entry_infected, global_threat, "V"),
           entry_t(1, "/a/c", entry_infected, global_threat, "W")});
    // Only the counters are archived here, not the reports, and get_statistics() is a reference
    // that the load below writes straight into.
    const std::string text = save(s.get_statistics());

    kavex::stats::stats_t back;
    std::istringstream in(text);
    boost::archive::text_iarchive ar(in);
    ar >> back.get_statistics();
    // One archive entry and two infected entries went in, and both infected ones are in
    // global_threat, so the counters read back must give 2, 1 and 2.
    EXPECT_EQ(2u, back.count_of(entry_infected));
    EXPECT_EQ(1u, back.count_of(entry_archive));
    EXPECT_EQ(2u, back.count_of(global_threat));
    EXPECT_EQ(s.get_statistics().by_type, back.get_statistics().by_type);
    EXPECT_EQ(s.get_statistics().by_group, back.get_statistics().by_group);
}

namespace {

// The reports and a number after them, as the statistics files hold them.
template <class Reports>
struct reports_file_t {
    Reports reports;
    // A value written after the reports shows whether the reports took the same bytes in both
    // archives.
    unsigned long after = 7;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        // Boost's & writes when saving and reads when loading, always reports first and then
        // after.
        ar& reports& after;
    }
};

} // namespace

// The reports share their elements among copies, and are written as the
// vector they once were, byte for byte.
TEST(StatsSerialization, ReportsAreWrittenAsTheVectorTheyOnceWere) {
    // The plain layout that reports_t must match in its archive text.
    typedef std::vector<std::pair<std::string, std::vector<entry_t>>> vector_t;
    const vector_t reports = {
        {"/a.zip",
         {entry_t(0, "/a.zip", entry_archive, global_archive, " ZIP"),
          entry_t(1, "/a.zip/b", entry_infected, global_threat, "V")}},
        {"/c d", {}},
        {"/e", {entry_t(0, "/e", entry_joke, global_threat, "J")}},
    };
    reports_file_t<vector_t> plain;
    reports_file_t<kavex::stats::stats_t::reports_t> shared;
    for (const auto& r : reports) {
        plain.reports.push_back(r);
        // reports_t takes the path and entry list as separate emplace_back arguments.
        shared.reports.emplace_back(r.first, r.second);
    }
    // Equal texts, the trailing number included, prove identical bytes; the empty pair checks the
    // count alone.
    EXPECT_EQ(save(plain), save(shared));
    EXPECT_EQ(save(vector_t()), save(kavex::stats::stats_t::reports_t()));

    // Copying reports_t shares its elements: the copy's third element has the original's address,
    // and it is still there after the original is cleared.
    const kavex::stats::stats_t::reports_t copy = shared.reports;
    EXPECT_EQ(copy, shared.reports);
    EXPECT_EQ(&copy[2], &shared.reports[2]);
    shared.reports.clear();
    EXPECT_EQ(3u, copy.size());
    EXPECT_EQ("/e", copy[2].first);
}
