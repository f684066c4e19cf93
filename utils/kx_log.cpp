/*
 * Writes lines for named loggers, each keeping its own level, syslog facility, console flag and
 * name in a Pimpl. The optional log file and the mutex guarding it are static and shared by every
 * logger in the process. A line formatted by log, or built by a caller, reaches forcedLog.
 * forcedLog prefixes the time, thread id, name, level and the thread's top KxNDC text, then writes
 * to the shared file when one is installed, else to syslog, and also to stderr when console
 * printing is on. The err_* helpers append the errno description; err_dump and err_sys then end
 * the process.
 */
#include "utils/kx_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stack>
#include <vector>
#include <pthread.h>
#include <syslog.h>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/tss.hpp>
#include "utils/kx_errno.h"

namespace {

struct LevelInfo {
    const char* name;
    int priority;
};

// Indexed by LevelEnum, so Off is entry 0 and All entry 6; FATAL, ERROR, WARN, INFO and DEBUG
// carry syslog priorities 2, 3, 4, 6 and 7.
const LevelInfo kLevels[] = {
    {" OFF ", 0}, {" FATAL ", 2}, {" ERROR ", 3}, {" WARN ", 4}, {" INFO ", 6}, {" DEBUG ", 7}, {" ALL ", 7},
};

const LevelInfo& InfoOf(int level)
{
    // The library only writes the seven levels; anything else is shown as ALL
    // rather than read out of bounds.
    if (level < 0 || level > 6)
        level = 6;
    return kLevels[level];
}

std::string ThreadPrefix() { return "[" + std::to_string(static_cast<unsigned long>(pthread_self())) + "] "; }

// Both ctime_r and asctime_r end their text with a newline, which is turned into a space so the
// thread prefix can follow directly; a failed call gives an empty string. File lines use ctime_r,
// console and local-log lines use localtime_r with asctime_r.
std::string TimeWithoutNewline(bool use_ctime)
{
    time_t now = time(nullptr);
    char buf[64] = "";
    if (use_ctime) {
        if (!ctime_r(&now, buf))
            buf[0] = 0;
    } else {
        struct tm tm;
        if (!localtime_r(&now, &tm) || !asctime_r(&tm, buf))
            buf[0] = 0;
    }
    std::string text(buf);
    if (!text.empty() && text.back() == '\n')
        text.back() = ' ';
    return text;
}

boost::thread_specific_ptr<std::stack<std::string>>& ContextStack()
{
    // The pointer stays null in a thread until its first push, and thread_specific_ptr deletes
    // that thread's stack when the thread exits.
    static boost::thread_specific_ptr<std::stack<std::string>> stack;
    return stack;
}

} // namespace

struct LogClass::Pimpl {
    struct FileOutput {
        explicit FileOutput(const std::string& file_path) : path(file_path)
        {
            // errno is cleared so that ErrnoText reports this open's failure rather than an older
            // error.
            errno = 0;
            stream.open(path.c_str(), std::ios::out | std::ios::app);
            if (!stream.is_open())
                throw std::domain_error("error in open log file " + path +
                                        " for writing: " + kavex::base::ErrnoText(errno));
        }
        std::ofstream stream;
        std::string path;
    };

    explicit Pimpl(const std::string& logger_name) : name(logger_name) {}

    static int GetFacilityByName(const std::string& name);
    static void GetStringToPrint(const char* format, va_list args, std::string& output);

    // The line of err_ret, err_dump and err_sys, with the description of errno.
    static std::string ErrorLine(const char* format, va_list args, bool see_above_without_errno);
    static void _err_ret(const LogClass& owner, const char* format, va_list args);
    [[noreturn]] static void _err_dump(const LogClass& owner, const char* format, va_list args);
    [[noreturn]] static void _err_sys(const LogClass& owner, const char* format, va_list args);

    log4cxx::Level::LevelEnum level = log4cxx::Level::Debug;
    int facility = LOG_MAIL;
    bool print_to_console = false;
    std::string name;

    // Null means lines go to syslog; replacing it and writing to it both happen under m_lock.
    static std::unique_ptr<FileOutput> m_file;
    static boost::mutex m_lock;
    static const char* const syslog_filename;
};

std::unique_ptr<LogClass::Pimpl::FileOutput> LogClass::Pimpl::m_file;
boost::mutex LogClass::Pimpl::m_lock;
// A file name equal to this text, like an empty one, selects syslog instead of a file.
const char* const LogClass::Pimpl::syslog_filename = "syslog";
LogClass::LocalLogCallback LogClass::m_local_callback = nullptr;

LogClass::LogClass(const std::string& name) : m_pimpl(new Pimpl(name)) {}

LogClass::~LogClass() {}

LogClass& LogClass::operator=(const LogClass& other)
{
    if (&other == this)
        return *this;
    m_pimpl->level = other.m_pimpl->level;
    m_pimpl->facility = other.m_pimpl->facility;
    m_pimpl->print_to_console = other.m_pimpl->print_to_console;
    const std::string& base = other.m_pimpl->name;
    std::string& own = m_pimpl->name;
    // The name is qualified by the source's name only once: own "conn" with source "ipc" becomes
    // "ipc.conn", and assigning "ipc" again leaves "ipc.conn" because it already starts with
    // "ipc". An empty own name simply takes the source's name.
    if (own.compare(0, base.size(), base) == 0)
        return *this;
    if (own.empty())
        own = base;
    else
        own = base + "." + own;
    return *this;
}

void LogClass::SetBase(const LogClass& other, const std::string& level_name)
{
    *this = other;
    // An empty level name keeps the level copied from other; an unknown name throws only after the
    // copy has been made.
    if (!level_name.empty())
        m_pimpl->level = GetLogLevelByName(level_name);
}

void LogClass::SetName(const std::string& name) { m_pimpl->name = name; }
const std::string& LogClass::GetName() const { return m_pimpl->name; }
void LogClass::SetSyslogLevel(log4cxx::Level::LevelEnum level) { m_pimpl->level = level; }
void LogClass::SetSyslogLevel(const std::string& level_name) { SetSyslogLevel(GetLogLevelByName(level_name)); }
log4cxx::Level::LevelEnum LogClass::GetSyslogLevel() const { return m_pimpl->level; }
int LogClass::GetFacility() const { return m_pimpl->facility; }
void LogClass::SetPrintToConsole(bool on) { m_pimpl->print_to_console = on; }

bool LogClass::Initialize(const std::string& file_name, log4cxx::Level::LevelEnum level, int facility,
                          bool print_to_console)
{
    // Level and facility change only this logger, but the file chosen under the lock becomes the
    // output of every logger. A FileOutput that fails to open throws std::domain_error after level
    // and facility are set and leaves the old output in place.
    m_pimpl->facility = facility;
    m_pimpl->level = level;
    {
        boost::mutex::scoped_lock lock(Pimpl::m_lock);
        if (!file_name.empty() && file_name != Pimpl::syslog_filename)
            Pimpl::m_file.reset(new Pimpl::FileOutput(file_name));
        else
            Pimpl::m_file.reset();
    }
    m_pimpl->print_to_console = print_to_console;
    return true;
}

bool LogClass::Initialize(const std::string& file_name, const std::string& level_name, const std::string& facility_name,
                          bool print_to_console)
{
    // Both names are looked up before anything changes, so an invalid name throws
    // std::invalid_argument and leaves the logger untouched.
    const int facility = Pimpl::GetFacilityByName(facility_name);
    const log4cxx::Level::LevelEnum level = GetLogLevelByName(level_name);
    return Initialize(file_name, level, facility, print_to_console);
}

// Higher levels are more verbose, so a level passes when it does not exceed the logger's. At Warn
// (3), isWarnEnabled holds (3 > 2) but isInfoEnabled does not (3 > 3 fails); at Off (0) nothing
// passes.
bool LogClass::isEnabledFor(int level) const { return m_pimpl->level >= level; }
bool LogClass::isFatalEnabled() const { return m_pimpl->level > 0; }
bool LogClass::isErrorEnabled() const { return m_pimpl->level > 1; }
bool LogClass::isWarnEnabled() const { return m_pimpl->level > 2; }
bool LogClass::isInfoEnabled() const { return m_pimpl->level > 3; }
bool LogClass::isDebugEnabled() const { return m_pimpl->level > 4; }

void LogClass::forcedLog(int level, const std::string& text) const { forcedLog(level, text.c_str()); }

void LogClass::forcedLog(int level, const char* text) const
{
    const LevelInfo& info = InfoOf(level);
    const std::string prefix = ThreadPrefix();
    const bool has_context = !kavex::base::KxNDC::empty();
    const std::string context = has_context ? kavex::base::KxNDC::top() : std::string();
    const std::string& name = m_pimpl->name;

    bool to_file = false;
    {
        // The time, thread prefix and context are obtained before the lock is taken, so only the
        // stream writes are serialized.
        const std::string when = TimeWithoutNewline(true);
        boost::mutex::scoped_lock lock(Pimpl::m_lock);
        if (Pimpl::m_file) {
            to_file = true;
            std::ofstream& out = Pimpl::m_file->stream;
            // The line is time, "[thread] ", name, the spaced level text, the optional context and
            // a space, then the message. Flushing each line keeps the file complete before
            // err_dump or err_sys end the process.
            out << when << prefix << name << info.name;
            if (has_context)
                out << context << ' ';
            out << text << '\n';
            out.flush();
        }
    }
    if (!to_file) {
        // The priority is the level's priority ORed with the facility code, so ERROR (3) with mail
        // (16) gives 19. The message goes in as an argument to a fixed format, so a % in it is not
        // interpreted.
        const int priority = info.priority | m_pimpl->facility;
        if (has_context)
            syslog(priority, "%s%s%s%s %s", prefix.c_str(), name.c_str(), info.name, context.c_str(), text);
        else
            syslog(priority, "%s%s%s%s", prefix.c_str(), name.c_str(), info.name, text);
    }
    if (m_pimpl->print_to_console) {
        const std::string when = TimeWithoutNewline(false);
        if (has_context)
            fprintf(stderr, "%s%s%s%s%s %s\n", when.c_str(), prefix.c_str(), name.c_str(), info.name, context.c_str(),
                    text);
        else
            fprintf(stderr, "%s%s%s%s%s\n", when.c_str(), prefix.c_str(), name.c_str(), info.name, text);
    }
}

void LogClass::log(int level, const char* format, ...) const
{
    // A size of 0 tells log_base to try its stack buffer first; log_base then stores the size it
    // needs. Each round restarts va_start because vsnprintf has consumed the previous va_list.
    size_t size = 0;
    for (;;) {
        va_list args;
        va_start(args, format);
        const bool done = log_base(level, format, args, size);
        va_end(args);
        if (done)
            return;
    }
}

bool LogClass::log_base(int level, const char* format, va_list args, size_t& size) const
{
    if (!isEnabledFor(level))
        return true;
    char stack_buffer[1024];
    std::vector<char> heap_buffer;
    char* buffer = stack_buffer;
    if (size == 0) {
        size = sizeof stack_buffer;
    } else {
        heap_buffer.resize(size);
        buffer = heap_buffer.data();
    }
    // A 1500-character result on the first pass gives n = 1500, so size becomes 1501 and the
    // second pass formats into a heap vector of that size.
    const int n = vsnprintf(buffer, size, format, args);
    if (n >= 0 && static_cast<size_t>(n) < size) {
        buffer[size - 1] = 0;
        forcedLog(level, buffer);
        return true;
    }
    if (n >= 0) {
        size = static_cast<size_t>(n) + 1;
        return false;
    }
    // A negative result carries no length, so one retry is made with 1 MiB; if that also fails,
    // returning true drops the line.
    if (size < 1048576) {
        size = 1048576;
        return false;
    }
    return true;
}

// Only %s, %u and %i consume arguments, and a null %s prints "(null)". Any other character after %
// is copied as it stands without reading an argument, so "%%" gives "%". A lone % at the end is
// dropped.
void LogClass::Pimpl::GetStringToPrint(const char* format, va_list args, std::string& output)
{
    output.reserve(output.size() + strlen(format));
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            output += *p;
            continue;
        }
        ++p;
        if (!*p)
            break;
        char number[256];
        switch (*p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            output += s ? s : "(null)";
            break;
        }
        case 'u':
            snprintf(number, sizeof number, "%u", va_arg(args, unsigned));
            output += number;
            break;
        case 'i':
            snprintf(number, sizeof number, "%i", va_arg(args, int));
            output += number;
            break;
        default:
            output += *p;
        }
    }
}

std::string LogClass::Pimpl::ErrorLine(const char* format, va_list args, bool see_above_without_errno)
{
    // errno is saved before formatting because building the string and calling snprintf may change
    // it.
    const int saved = errno;
    std::string text;
    GetStringToPrint(format, args, text);
    // With errno 0, err_ret appends ": See above" instead of a description, while err_dump and
    // err_sys always append ErrnoText.
    if (saved == 0 && see_above_without_errno)
        return text + ": See above";
    return text + ": " + kavex::base::ErrnoText(saved);
}

void LogClass::Pimpl::_err_ret(const LogClass& owner, const char* format, va_list args)
{
    const std::string line = ErrorLine(format, args, true);
    if (owner.isErrorEnabled())
        owner.forcedLog(log4cxx::Level::Error, line);
}

void LogClass::Pimpl::_err_dump(const LogClass& owner, const char* format, va_list args)
{
    const std::string line = ErrorLine(format, args, false);
    if (owner.isFatalEnabled())
        owner.forcedLog(log4cxx::Level::Fatal, line);
    // The abort happens whether or not the fatal line was written; err_sys likewise exits with
    // status 1.
    abort();
}

void LogClass::Pimpl::_err_sys(const LogClass& owner, const char* format, va_list args)
{
    const std::string line = ErrorLine(format, args, false);
    if (owner.isFatalEnabled())
        owner.forcedLog(log4cxx::Level::Fatal, line);
    exit(1);
}

namespace {

// The logger the static err_* forms write to: the given one, else "ipc".
const LogClass& TargetOf(boost::shared_ptr<LogClass>* logger) { return (logger && *logger) ? **logger : GetIpcLog(); }

} // namespace

void LogClass::err_ret(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_ret(*this, format, args);
    va_end(args);
}

void LogClass::err_dump(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_dump(*this, format, args);
}

void LogClass::err_sys(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_sys(*this, format, args);
}

void LogClass::err_ret(boost::shared_ptr<LogClass>* logger, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_ret(TargetOf(logger), format, args);
    va_end(args);
}

void LogClass::err_dump(boost::shared_ptr<LogClass>* logger, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_dump(TargetOf(logger), format, args);
}

void LogClass::err_sys(boost::shared_ptr<LogClass>* logger, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Pimpl::_err_sys(TargetOf(logger), format, args);
}

void LogClass::SaveLocalLog(int flags, const std::string& text)
{
    if (!m_local_callback)
        return;
    // The callback supplies the caller's slot; a null callback, slot or pair skips saving. Flag
    // 0x10 replaces first with the text, and flag 0x20 appends a line to second; both may be set.
    std::pair<std::string, std::string>** slot = m_local_callback();
    if (!slot || !*slot)
        return;
    std::pair<std::string, std::string>& logs = **slot;
    if (flags & 0x10)
        logs.first = text;
    if (flags & 0x20) {
        // The newline became a space in TimeWithoutNewline; pop_back removes it before a single
        // space is added, giving "time context text\r\n".
        std::string when = TimeWithoutNewline(false);
        if (!when.empty())
            when.pop_back();
        logs.second += when + " ";
        if (!kavex::base::KxNDC::empty())
            logs.second += kavex::base::KxNDC::top() + " ";
        logs.second += text + "\r\n";
    }
}

log4cxx::Level::LevelEnum LogClass::GetLogLevelByName(const std::string& name)
{
    const std::string lower = boost::algorithm::to_lower_copy(name);
    // Matching ignores case. "alert" maps to Warn and "quiet" to Off; any other name, "warn" and
    // "fatal" included, throws std::invalid_argument.
    if (lower == "info")
        return log4cxx::Level::Info;
    if (lower == "debug")
        return log4cxx::Level::Debug;
    if (lower == "alert")
        return log4cxx::Level::Warn;
    if (lower == "error")
        return log4cxx::Level::Error;
    if (lower == "quiet")
        return log4cxx::Level::Off;
    throw std::invalid_argument("Error in level value " + name + ". Use Quiet | Error | Alert | Info | Debug");
}

log4cxx::Level::LevelEnum LogClass::GetLogLevelBySyslogLevel(int priority)
{
    // Priorities 0 to 2 become Fatal, 3 Error, 4 Warn, 5 and 6 Info, and 7 Debug; values outside 0
    // to 7 fall back to Info.
    switch (priority) {
    case 7:
        return log4cxx::Level::Debug;
    case 3:
        return log4cxx::Level::Error;
    case 4:
        return log4cxx::Level::Warn;
    case 5:
    case 6:
        return log4cxx::Level::Info;
    case 0:
    case 1:
    case 2:
        return log4cxx::Level::Fatal;
    default:
        return log4cxx::Level::Info;
    }
}

int LogClass::Pimpl::GetFacilityByName(const std::string& name)
{
    // Standard syslog facility codes: daemon 24, mail 16, and local0 to local7 from 128 to 184 in
    // steps of 8. forcedLog ORs the chosen code into each priority.
    static const std::pair<const char*, int> kFacilities[] = {
        {"daemon", 24},  {"mail", 16},    {"local0", 128}, {"local1", 136}, {"local2", 144},
        {"local3", 152}, {"local4", 160}, {"local5", 168}, {"local6", 176}, {"local7", 184},
    };
    const std::string lower = boost::algorithm::to_lower_copy(name);
    for (const auto& f : kFacilities)
        if (lower == f.first)
            return f.second;
    throw std::invalid_argument("Error in SyslogFacility value " + name + ". Use Daemon | Mail | Local0-7\n");
}

boost::shared_ptr<LogClass> log4cxx::Logger::getLogger(const std::string& name)
{
    // Each call creates a new logger with default settings, so two calls with one name give two
    // independent loggers.
    return boost::shared_ptr<LogClass>(new LogClass(name));
}

LogClass& GetIpcLog()
{
    static LogClass logger("ipc");
    return logger;
}

namespace {
// Built during static initialisation, before any thread of the library runs.
[[maybe_unused]] LogClass& g_ipc_log_at_start = GetIpcLog();
} // namespace

namespace kavex {
namespace base {

KxNDC::KxNDC(const std::string& text) { push(text); }
KxNDC::~KxNDC() { pop(); }

void KxNDC::push(const std::string& text)
{
    auto& stack = ContextStack();
    if (!stack.get())
        stack.reset(new std::stack<std::string>);
    stack->push(text);
}

void KxNDC::pop()
{
    auto& stack = ContextStack();
    // An unmatched pop on an empty or absent stack does nothing.
    if (stack.get() && !stack->empty())
        stack->pop();
}

std::string KxNDC::top()
{
    // With no stack or an empty one the result is an empty string, though forcedLog tests empty()
    // before calling top.
    auto& stack = ContextStack();
    if (!stack.get() || stack->empty())
        return std::string();
    return stack->top();
}

size_t KxNDC::size()
{
    auto& stack = ContextStack();
    return stack.get() ? stack->size() : 0;
}

bool KxNDC::empty() { return size() == 0; }

} // namespace base
} // namespace kavex
