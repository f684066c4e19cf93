#ifndef KAVEX_UTILS_KX_LOG_H
#define KAVEX_UTILS_KX_LOG_H

#include <cstdarg>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <boost/shared_ptr.hpp>

#define KX_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))

namespace log4cxx {

struct Level {
    enum LevelEnum { Off = 0, Fatal = 1, Error = 2, Warn = 3, Info = 4, Debug = 5, All = 6 };
};

class Logger;

} // namespace log4cxx

// The message library's own logger. Every line is written only after one of
// the is...Enabled() tests has passed; forcedLog writes without testing again.
// All loggers of a process share one output: the system log, or a log file
// installed by Initialize. The printf-style entry points take a format that
// is part of the program: outside text always goes in as an argument.
class LogClass {
public:
    typedef std::pair<std::string, std::string>** (*LocalLogCallback)();

    explicit LogClass(const std::string& name);
    LogClass(const LogClass&) = delete;
    virtual ~LogClass();
    LogClass& operator=(const LogClass& other);

    LogClass* operator->() { return this; }
    const LogClass* operator->() const { return this; }

    void SetBase(const LogClass& other, const std::string& level_name);
    void SetName(const std::string& name);
    const std::string& GetName() const;
    void SetSyslogLevel(log4cxx::Level::LevelEnum level);
    void SetSyslogLevel(const std::string& level_name);
    log4cxx::Level::LevelEnum GetSyslogLevel() const;
    int GetFacility() const;
    void SetPrintToConsole(bool on);

    bool Initialize(const std::string& file_name, log4cxx::Level::LevelEnum level, int facility, bool print_to_console);
    bool Initialize(const std::string& file_name, const std::string& level_name, const std::string& facility_name,
                    bool print_to_console);

    bool isEnabledFor(int level) const;
    bool isFatalEnabled() const;
    bool isErrorEnabled() const;
    bool isWarnEnabled() const;
    bool isInfoEnabled() const;
    bool isDebugEnabled() const;

    void forcedLog(int level, const char* text) const;
    void forcedLog(int level, const std::string& text) const;

    void log(int level, const char* format, ...) const KX_PRINTF_FORMAT(3, 4);
    bool log_base(int level, const char* format, va_list args, size_t& size) const;

    void err_ret(const char* format, ...) const KX_PRINTF_FORMAT(2, 3);
    [[noreturn]] void err_dump(const char* format, ...) const KX_PRINTF_FORMAT(2, 3);
    [[noreturn]] void err_sys(const char* format, ...) const KX_PRINTF_FORMAT(2, 3);
    static void err_ret(boost::shared_ptr<LogClass>* logger, const char* format, ...) KX_PRINTF_FORMAT(2, 3);
    [[noreturn]] static void err_dump(boost::shared_ptr<LogClass>* logger, const char* format, ...)
        KX_PRINTF_FORMAT(2, 3);
    [[noreturn]] static void err_sys(boost::shared_ptr<LogClass>* logger, const char* format, ...)
        KX_PRINTF_FORMAT(2, 3);

    static void SaveLocalLog(int flags, const std::string& text);
    static log4cxx::Level::LevelEnum GetLogLevelByName(const std::string& name);
    static log4cxx::Level::LevelEnum GetLogLevelBySyslogLevel(int priority);

    static LocalLogCallback m_local_callback;

    struct Pimpl;

private:
    std::unique_ptr<Pimpl> m_pimpl;
};

namespace log4cxx {

class Logger {
public:
    static boost::shared_ptr<LogClass> getLogger(const std::string& name);
};

} // namespace log4cxx

// The library's one logger, named "ipc".
LogClass& GetIpcLog();

namespace kavex {
namespace base {

// Per-thread stack of context texts added to every line. An object pushes its
// text for the lifetime of a scope.
class KxNDC {
public:
    explicit KxNDC(const std::string& text);
    ~KxNDC();
    KxNDC(const KxNDC&) = delete;
    KxNDC& operator=(const KxNDC&) = delete;

    static void push(const std::string& text);
    static void pop();
    static std::string top();
    static size_t size();
    static bool empty();
};

} // namespace base
} // namespace kavex

// Builds a line from stream insertions only when the "ipc" logger lets the
// level through.
#define KX_IPC_LOG(level, expr)                                  \
    do {                                                         \
        if (GetIpcLog()->isEnabledFor(level)) {                  \
            std::ostringstream kx_log_line_;                     \
            kx_log_line_ << expr;                                \
            GetIpcLog()->forcedLog((level), kx_log_line_.str()); \
        }                                                        \
    } while (0)

#define KX_IPC_FATAL(expr) KX_IPC_LOG(log4cxx::Level::Fatal, expr)
#define KX_IPC_ERROR(expr) KX_IPC_LOG(log4cxx::Level::Error, expr)
#define KX_IPC_WARN(expr) KX_IPC_LOG(log4cxx::Level::Warn, expr)
#define KX_IPC_INFO(expr) KX_IPC_LOG(log4cxx::Level::Info, expr)
#define KX_IPC_DEBUG(expr) KX_IPC_LOG(log4cxx::Level::Debug, expr)

#endif
