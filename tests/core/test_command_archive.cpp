// The archive text of commands, messages and the monitor's counters: the exact
// bytes written, what is read back (our version 9 and Boost 1.74's version
// 18), and malformed input refused with a clear error.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sockets/archive_error.h"
#include "sockets/ipc_address.h"
#include "sockets/ipc_command.h"
#include "sockets/ipc_message.h"
#include "monitor/sp_ipc.h"

using kavex::ipc::archive_error_t;
using kavex::ipc::command_t;
using kavex::ipc::message_t;

namespace {

// Produces the exact archive text that operator<< writes for a command.
std::string written(const command_t& cmd) {
    std::ostringstream out;
    out << cmd;
    return out.str();
}

// Reads into a default command, so any fields the text does not set keep their defaults.
command_t parsed(const std::string& text) {
    std::istringstream in(text);
    command_t cmd;
    in >> cmd;
    return cmd;
}

// Returns the what() text only for archive_error_t; other exceptions propagate, and "<no error>"
// makes a substring search for an expected error fail.
std::string read_error(const std::string& text) {
    try {
        parsed(text);
    } catch (const archive_error_t& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(CommandArchive, WritesExactBytes) {
    const std::string value = "\"/home/u/My Files\",'/tmp/it''s',/tmp/a\\,b\nnext";
    message_t m("%1% infected by %2%");
    m.component = "Warlin Guard";
    m.priority = 4;
    m.args = {"/tmp/x y", "EICAR"};
    // The text breaks down as 0 0 for the message's tracking flag and class version, 12 for
    // "Warlin Guard", priority 4, 19 for the format, then the vector's 0 0, count 2, item version
    // 0 and the two length-prefixed strings; unlike a command, it has no trailing line feed.
    const std::string message_text =
        "22 serialization::archive 9 0 0 12 Warlin Guard 4 19 %1% infected by %2% 0 0 2 0 8 /tmp/x y 5 EICAR";
    // A command is the 22-character signature, version 9, the length-prefixed name, then the map's
    // tracking flag, class version, count and item version; the first pair adds its own 0 0 before
    // the key and value.
    struct {
        command_t cmd;
        std::string bytes;
    } cases[] = {
        {command_t("show"), "22 serialization::archive 9 4 show 0 0 0 0\n"},
        {command_t("scan")("args", value),
         "22 serialization::archive 9 4 scan 0 0 1 0 0 0 4 args " + std::to_string(value.size()) + " " + value + "\n"},
        {command_t("create_task")("username", "alice"),
         "22 serialization::archive 9 11 create_task 0 0 1 0 0 0 8 username 5 alice\n"},
        // Keys go out in byte order, whatever order they were set in; an
        // empty value is its length, the separator and nothing.
        {command_t("notify")("path", "/a")("noncurable", "no")("threat", ""),
         "22 serialization::archive 9 6 notify 0 0 3 0 0 0 10 noncurable 2 no 4 path 2 /a 6 threat 0 \n"},
        {command_t("message")("archive", message_text), "22 serialization::archive 9 7 message 0 0 1 0 0 0 7 archive " +
                                                            std::to_string(message_text.size()) + " " + message_text +
                                                            "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, written(c.cmd)) << c.cmd.name;
    EXPECT_EQ(message_text, m.get_archive());
    // Each empty string is written as its length 0 followed by the separator, which produces the
    // double blanks around the default priority of 6.
    EXPECT_EQ("22 serialization::archive 9 0 0 0  6 0  0 0 0 0", message_t().get_archive());
}

TEST(CommandArchive, ReadsOurTextAndBoost174Text) {
    // Both version numbers must give identical results on identical bodies.
    for (const char* version : {"9", "18"}) {
        SCOPED_TRACE(version);
        const std::string head = std::string("22 serialization::archive ") + version + " ";
        EXPECT_EQ("show", parsed(head + "4 show 0 0 0 0\n").name);
        const command_t scan = parsed(head + "4 scan 0 0 2 0 0 0 4 args 3 a b 2 zz 1 q\n");
        EXPECT_EQ("scan", scan.name);
        EXPECT_EQ((command_t::args_t{{"args", "a b"}, {"zz", "q"}}), scan.args);

        message_t m;
        m.load_archive(head + "0 0 12 Warlin Guard 6 5 %1% x 0 0 2 0 1 a 2 bb");
        EXPECT_EQ("Warlin Guard", m.component);
        EXPECT_EQ(6, m.priority);
        EXPECT_EQ("%1% x", m.format);
        EXPECT_EQ((std::vector<std::string>{"a", "bb"}), m.args);

        // After the map header, the pairs are key 0 with 5, key 1 with 7 and key 7 with
        // 4294967296; the asserts tie those keys to files_scanned, infected and deleted, and 2^32
        // checks values above 32 bits.
        std::stringbuf counters(head + "0 0 3 0 0 0 0 5 1 7 7 4294967296\n");
        const auto c = kavex::ipc::read_counters(counters, 4096);
        EXPECT_EQ(3u, c.size());
        EXPECT_EQ(5ul, c.at(warlin::stats::files_scanned));
        EXPECT_EQ(7ul, c.at(warlin::stats::infected));
        EXPECT_EQ(4294967296ul, c.at(warlin::stats::deleted));
        EXPECT_EQ(0u, c.count(warlin::stats::malicious));
    }
    std::stringbuf empty("22 serialization::archive 18 0 0 0 0\n");
    EXPECT_TRUE(kavex::ipc::read_counters(empty, 4096).empty());
    message_t empty_message;
    // Both the Boost 1.74 version and a negative priority must load.
    empty_message.load_archive("22 serialization::archive 18 0 0 0  -3 0  0 0 0 0");
    EXPECT_EQ(-3, empty_message.priority);
    EXPECT_TRUE(empty_message.args.empty());
}

// Round trip through written and parsed, including an empty key, a value made only of blanks, and
// every byte value.
TEST(CommandArchive, AnyByteSurvivesWriteAndRead) {
    std::string every_byte;
    for (int c = 0; c < 256; ++c)
        every_byte.push_back(static_cast<char>(c));
    const command_t sent =
        command_t("report")("filename", "/tmp/a b\nc d")("report", every_byte)("", "empty key")("timestamp", "  ");
    const command_t got = parsed(written(sent));
    EXPECT_EQ(sent.name, got.name);
    EXPECT_EQ(sent.args, got.args);

    message_t m("%1%\n%2%");
    m.component = " ";
    m.args = {"", every_byte, "\n"};
    message_t back;
    back.load_archive(m.get_archive());
    EXPECT_EQ(m.component, back.component);
    EXPECT_EQ(m.format, back.format);
    EXPECT_EQ(m.args, back.args);
}

// Each expected text only has to be a substring of what(), so the message may carry more detail
// around it.
TEST(CommandArchive, MalformedInputIsRefusedClearly) {
    const std::string head = "22 serialization::archive 9 ";
    struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "input stream error"},
        {"hello world", "malformed archive: number expected"},
        {"22 serialization::archivX 9 4 show 0 0 0 0\n", "invalid signature"},
        {"21 serialization::archiv 9 4 show 0 0 0 0\n", "invalid signature"},
        {"9999999999 serialization::archive 9", "invalid signature"},
        {"99999999999999999999999 x", "number out of range"},
        {"22 serialization::archive 8 4 show 0 0 0 0\n", "unsupported version"},
        {"22 serialization::archive 19 4 show 0 0 0 0\n", "unsupported version"},
        {head + "4 sh", "input stream error"},
        {head + "4 show 0 0 2 0 0 0 1 a 1 b", "input stream error"},
        {head + "4000000000 show 0 0 0 0\n", "archive too large"},
        {head + "18446744073709551615 x", "archive too large"},
        {head + "4 show 1 0 0 0\n", "tracking flag or class version"},
        {head + "4 show 0 3 0 0\n", "tracking flag or class version"},
        {head + "4 show 0 0 1 0 0 1 1 a 1 b\n", "tracking flag or class version"},
        {head + "4 show 0 0 99999999999 0 0 0\n", "item count out of range"},
        {head + "-4 show 0 0 0 0\n", "number expected"},
        {head + "4xshow 0 0 0 0\n", "blank expected"},
        {head + "4 show 0 0 x 0\n", "number expected"},
    };
    for (const auto& c : cases) {
        const std::string got = read_error(c.text);
        EXPECT_NE(std::string::npos, got.find(c.error)) << "input: " << c.text << "\nerror: " << got;
    }

    // Neither failed load may change the message: the first breaks off at a non-numeric priority,
    // and the second has a priority too large for an int.
    message_t m;
    m.component = "unchanged";
    EXPECT_THROW(m.load_archive(head + "0 0 12 Warlin Guard x"), archive_error_t);
    EXPECT_THROW(m.load_archive(head + "0 0 1 a 99999999999 0  0 0 0 0"), archive_error_t);
    EXPECT_EQ("unchanged", m.component);

    // Counter values are unsigned, so -1 is refused.
    std::stringbuf counters(head + "0 0 1 0 0 0 5 -1\n");
    EXPECT_THROW(kavex::ipc::read_counters(counters, 4096), archive_error_t);
}

TEST(CommandArchive, ReaderTakesNoMoreThanItsCap) {
    // A value of 2 MiB is refused from its announced length, before anything
    // of that size is allocated or read.
    const std::string big(2 * 1024 * 1024, 'x');
    EXPECT_NE(std::string::npos, read_error(written(command_t("scan")("args", big))).find("archive too large"));
    // So is an endless run of blanks, once the cap is reached.
    EXPECT_NE(std::string::npos,
              read_error("22 serialization::archive 9" + std::string(1024 * 1024 + 10, ' ')).find("archive too large"));

    // A limit 3 bytes short of the text cuts into the final numbers and throws; a limit of exactly
    // the text size succeeds, and captured receives the bytes taken.
    const std::string text = written(command_t("show"));
    std::stringbuf small(text);
    EXPECT_THROW(kavex::ipc::read_command(small, text.size() - 3), archive_error_t);
    std::stringbuf exact(text);
    std::string captured;
    EXPECT_EQ("show", kavex::ipc::read_command(exact, text.size(), &captured).name);
    EXPECT_EQ(text.substr(0, text.size() - 1), captured); // the final line feed is not needed
}

// On a failed read the target command keeps its old value and the stream's fail bit is set.
TEST(CommandArchive, FailedReadLeavesCommandAndMarksStream) {
    command_t cmd("kept");
    std::istringstream in("22 serialization::archive 9 4 sh");
    EXPECT_THROW(in >> cmd, archive_error_t);
    EXPECT_EQ("kept", cmd.name);
    EXPECT_TRUE(in.fail());
}

// operator[] on an absent key returns an empty string and also inserts that key, which is why the
// size becomes 1.
TEST(CommandArchive, MissingKeyReadsEmpty) {
    command_t cmd = parsed("22 serialization::archive 9 6 report 0 0 0 0\n");
    EXPECT_EQ("", cmd["filename"]);
    EXPECT_EQ(1u, cmd.args.size());
}

// The prefix must be exactly "local:" at the very start, case-sensitive and with no leading blank;
// everything after it is returned, possibly empty.
TEST(Address, PrefixLocalIsRequired) {
    EXPECT_EQ("/home/u/.kavex/.kavex-pel", kavex::ipc::remove_prefix("local:/home/u/.kavex/.kavex-pel"));
    EXPECT_EQ("", kavex::ipc::remove_prefix("local:"));
    for (const std::string bad : {"unix:/tmp/s", "/tmp/s", "", "Local:/tmp/s", " local:/tmp/s"}) {
        try {
            kavex::ipc::remove_prefix(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(bad + ": no prefix 'local:'", e.what());
        }
    }
}

// The translation function is applied both to the format and to each argument: "infected" becomes
// "befallen" even when passed as an argument to "%s".
TEST(Message, TextIsTranslatedAndFormatted) {
    const auto german = [](const std::string& s) -> std::string {
        if (s == "File %1% is infected by %2%")
            return "Datei %1% ist von %2% befallen";
        if (s == "infected")
            return "befallen";
        return s;
    };
    const auto same = [](const std::string& s) { return s; };
    struct {
        std::string format;
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {"File %1% is infected by %2%", {"/tmp/a", "EICAR"}, "Datei /tmp/a ist von EICAR befallen"},
        {"%1% and %2%!", {"a"}, "a and !"},  // a missing argument prints as nothing
        {"%1%/%2%", {"a", "b", "c"}, "a/b"}, // a surplus one is dropped
        {"%s is %s", {"x", "infected"}, "x is befallen"},
        {"100%% clean", {}, "100% clean"},
        {"%|1234|", {"w"}, std::string(1233, ' ') + "w"},
        {"a%5T-b", {}, "a----b"}, // tabulation to column 5, filled with '-'
    };
    for (const auto& c : cases) {
        message_t m(c.format);
        m.args = c.args;
        EXPECT_EQ(c.text, m.str(german)) << c.format;
    }
    // Malformed formats throw, and so do widths or argument numbers that
    // would make the formatter allocate without bound.
    // A tabulation filled with '%' ("%T%") is counted short by the formatter,
    // which then writes past its table of directives.
    for (const std::string bad : {"%", "%1", "%|99999999|x", "%1$099999999d", "%99999999%", "%|2147483647t|", "%T%%",
                                  "%+T%%+T", "%5T%%x", "%1$T%%", "%hT%%x",
                                  // unknown or ignored conversions and left with
                                  // internal alignment trip the formatter's own
                                  // consistency check
                                  "%0q", "%q %-0x", "%0n %-0x", "%|0n| %-0x", "%0N %-0x", "%_-05d", "%-_05d"}) {
        // The identity function is used so that any exception comes from the formatter rather than
        // from translation.
        message_t m(bad);
        m.args = {"x"};
        EXPECT_THROW(m.str(same), std::exception) << bad;
    }
}
