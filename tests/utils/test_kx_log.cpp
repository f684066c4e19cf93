/*
 * Tests LogClass, a logger over log4cxx, and KxNDC, the per-thread stack of context texts. Level
 * names map to log4cxx levels regardless of case, and syslog priorities map to levels. A rejected
 * name leaves the logger as it was. Initialize sends output to a file or to the system log; file
 * tests read the file back and finish by initialising with an empty path. Each written line
 * carries the thread id, the logger name, the level and any NDC text before the message.
 */
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include "kx_test_dir.h"
#include "utils/kx_log.h"

using log4cxx::Level;

TEST(LogClass, LevelNamesAreCaseInsensitive)
{
    // quiet maps to Off and alert to Warn; the other names match the level they spell.
    struct Case {
        const char* name;
        Level::LevelEnum level;
    } cases[] = {
        {"quiet", Level::Off},  {"error", Level::Error}, {"alert", Level::Warn},
        {"ALERT", Level::Warn}, {"Info", Level::Info},   {"DeBuG", Level::Debug},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogClass::GetLogLevelByName(c.name), c.level) << c.name;
}

TEST(LogClass, RejectedLevelNameKeepsTheOldLevel)
{
    LogClass log("test");
    log.SetSyslogLevel("alert");
    try {
        // warning is not an accepted name: the exception lists the names that are, and the level
        // set before stays at Warn.
        log.SetSyslogLevel("warning");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Error in level value warning. Use Quiet | Error | Alert | Info | Debug");
    }
    EXPECT_EQ(log.GetSyslogLevel(), Level::Warn);
    try {
        // An unknown facility name throws as well; this message ends with a newline, unlike the
        // level message.
        log.Initialize("syslog", "info", "News", false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Error in SyslogFacility value News. Use Daemon | Mail | Local0-7\n");
    }
}

TEST(LogClass, LevelTests)
{
    LogClass log("test");
    // A new logger starts at debug, so every level is enabled.
    EXPECT_TRUE(log.isDebugEnabled()) << "a new logger is at debug";
    log.SetSyslogLevel("alert");
    EXPECT_TRUE(log.isFatalEnabled());
    EXPECT_TRUE(log.isErrorEnabled());
    EXPECT_TRUE(log.isWarnEnabled());
    EXPECT_FALSE(log.isInfoEnabled());
    EXPECT_FALSE(log.isDebugEnabled());
    // At quiet the level is Off: even fatal is disabled, while a check against Off itself
    // succeeds.
    log.SetSyslogLevel("quiet");
    EXPECT_FALSE(log.isFatalEnabled());
    EXPECT_FALSE(log.isEnabledFor(Level::Fatal));
    EXPECT_TRUE(log.isEnabledFor(Level::Off));
}

TEST(LogClass, SyslogPriorities)
{
    // Priorities 0 to 2 give Fatal, 5 and 6 both give Info, and a priority out of range, such as
    // 99, falls back to Info.
    struct Case {
        int priority;
        Level::LevelEnum level;
    } cases[] = {{7, Level::Debug}, {3, Level::Error}, {4, Level::Warn},  {5, Level::Info}, {6, Level::Info},
                 {0, Level::Fatal}, {1, Level::Fatal}, {2, Level::Fatal}, {99, Level::Info}};
    for (const Case& c : cases)
        EXPECT_EQ(LogClass::GetLogLevelBySyslogLevel(c.priority), c.level) << c.priority;
}

TEST(LogClass, LinesGoToTheLogFile)
{
    KxTestDir dir;
    const std::string path = dir.file("ipc.log");
    LogClass log("ipc");
    ASSERT_TRUE(log.Initialize(path, "info", "mail", false));
    // forcedLog writes regardless of the level set. The second line is written inside an NDC
    // scope, so its text ctx appears between the level and the message.
    log.forcedLog(Level::Error, "first line");
    {
        kavex::base::KxNDC context("ctx");
        log.forcedLog(Level::Info, std::string("second line"));
    }
    const std::string text = read_text(path);
    // Each line starts with the calling thread's pthread id in brackets.
    const std::string thread = "[" + std::to_string(static_cast<unsigned long>(pthread_self())) + "] ";
    EXPECT_NE(text.find(thread + "ipc ERROR first line\n"), std::string::npos) << text;
    EXPECT_NE(text.find(thread + "ipc INFO ctx second line\n"), std::string::npos) << text;

    // Back to the system log: later lines no longer reach the file.
    log.Initialize("syslog", Level::Info, 16, false);
    // After switching back to syslog with the facility number 16 used throughout, this line must
    // not reach the file.
    log.forcedLog(Level::Error, "third line");
    EXPECT_EQ(read_text(path).find("third line"), std::string::npos);
}

TEST(LogClass, UnopenableLogFileKeepsTheOldOutput)
{
    KxTestDir dir;
    const std::string path = dir.file("ipc.log");
    LogClass log("ipc");
    log.Initialize(path, Level::Debug, 16, false);
    // A path inside a folder that does not exist throws std::domain_error, and the file opened
    // before keeps receiving lines.
    EXPECT_THROW(log.Initialize(dir.file("missing/dir/x.log"), Level::Debug, 16, false), std::domain_error);
    log.forcedLog(Level::Warn, "still here");
    EXPECT_NE(read_text(path).find("ipc WARN still here"), std::string::npos);
    log.Initialize("", Level::Debug, 16, false);
}

TEST(LogClass, FormatsLongLinesWhole)
{
    KxTestDir dir;
    const std::string path = dir.file("ipc.log");
    LogClass log("ipc");
    log.Initialize(path, Level::Debug, 16, false);
    const std::string long_text(5000, 'x');
    // A 5000-character argument must come out whole, followed by the trailing | and the newline.
    log.log(Level::Info, "%s|", long_text.c_str());
    EXPECT_NE(read_text(path).find(long_text + "|\n"), std::string::npos);
    // With the level raised to Warn, an Info line passed to log is dropped; log checks the level,
    // unlike forcedLog.
    log.SetSyslogLevel(Level::Warn);
    log.log(Level::Info, "%s", "filtered");
    EXPECT_EQ(read_text(path).find("filtered"), std::string::npos);
    log.Initialize("", Level::Debug, 16, false);
}

TEST(LogClass, OutsideTextIsNeverReadAsAFormat)
{
    KxTestDir dir;
    const std::string path = dir.file("ipc.log");
    LogClass log("ipc");
    log.Initialize(path, Level::Debug, 16, false);
    const char* hostile = "%s%n%x%%%d";
    // The argument holds conversion specifiers; it must be written as text, not expanded again as
    // a format.
    log.log(Level::Error, "peer sent: %s", hostile);
    errno = 0;
    // With errno at 0, err_ret appends ": See above" in place of a system text.
    log.err_ret("agent said %s", hostile);
    const std::string text = read_text(path);
    EXPECT_NE(text.find("peer sent: %s%n%x%%%d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("agent said %s%n%x%%%d: See above\n"), std::string::npos) << text;
    log.Initialize("", Level::Debug, 16, false);
}

TEST(LogClass, ErrRetAddsTheSystemText)
{
    KxTestDir dir;
    const std::string path = dir.file("ipc.log");
    LogClass log("ipc");
    log.Initialize(path, Level::Debug, 16, false);
    errno = ENOENT;
    // err_ret formats %s, %u and %i, then appends a colon and strerror(errno), here for ENOENT.
    log.err_ret("open %s failed %u/%i", "x", 7u, -3);
    EXPECT_NE(read_text(path).find(std::string("ipc ERROR open x failed 7/-3: ") + strerror(ENOENT)),
              std::string::npos);
    log.Initialize("", Level::Debug, 16, false);
}

TEST(LogClass, AssignmentBuildsDottedNames)
{
    LogClass base("ipc");
    base.SetSyslogLevel(Level::Error);
    LogClass pool("pool");
    // Assigning a base logger prefixes the name with the base's name and a dot, and copies the
    // base's level. Assigning the same base again keeps ipc.pool rather than giving ipc.pool.pool.
    pool = base;
    EXPECT_EQ(pool.GetName(), "ipc.pool");
    EXPECT_EQ(pool.GetSyslogLevel(), Level::Error);
    pool = base;
    EXPECT_EQ(pool.GetName(), "ipc.pool");
    LogClass empty("");
    // SetBase on a logger with an empty name takes the base's name unchanged and sets the given
    // level instead of the base's level.
    empty.SetBase(base, "debug");
    EXPECT_EQ(empty.GetName(), "ipc");
    EXPECT_EQ(empty.GetSyslogLevel(), Level::Debug);
    // The result of getLogger is held as a shared_ptr to LogClass and carries the requested name.
    boost::shared_ptr<LogClass> made = log4cxx::Logger::getLogger("made");
    EXPECT_EQ(made->GetName(), "made");
}

TEST(LogClass, TheLibraryLoggerIsNamedIpc)
{
    EXPECT_EQ(GetIpcLog().GetName(), "ipc");
    // GetIpcLog returns the same object on every call, with facility 16.
    EXPECT_EQ(&GetIpcLog(), &GetIpcLog());
    EXPECT_EQ(GetIpcLog()->GetFacility(), 16);
}

TEST(KxNDC, StackPerThread)
{
    using kavex::base::KxNDC;
    EXPECT_TRUE(KxNDC::empty());
    {
        KxNDC outer("a");
        KxNDC inner("b");
        EXPECT_EQ(KxNDC::size(), 2u);
        EXPECT_EQ(KxNDC::top(), "b");
        bool other_thread_empty = false;
        // The NDC stack is per thread: a new thread sees it empty while this thread holds two
        // entries.
        boost::thread t([&] { other_thread_empty = KxNDC::empty(); });
        t.join();
        EXPECT_TRUE(other_thread_empty);
    }
    EXPECT_TRUE(KxNDC::empty());
}
