/*
 * Filters, formats and routes log records. A Logger compares the record's level with its own
 * threshold, streams the values into its private buffer and hands that buffer to the dispatcher it
 * points at. The dispatcher holds the list of backends, which turn a record into output. Several
 * loggers can share one dispatcher while differing in module name and threshold.
 */
#pragma once
// Per-module loggers feeding one dispatcher, which fans each record out to its backends.
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

namespace zeph {

// Lower numbers are more severe: a logger set to Info (3) passes Warning (2) and drops Debug (4).
enum LogLevel : int { Fatal = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Trace = 5 };

class LoggerBackend {
public:
    virtual ~LoggerBackend() = default;
    virtual void write(int level, const char* module, const char* message) = 0;
    // Reading moves the buffer's get position, so the next reader starts where this one stopped
    // unless it is rewound.
    virtual void write(int level, const char* module, std::streambuf* message) = 0;
};

class LogDispatcher {
public:
    void addBackend(LoggerBackend* backend);
    void write(int level, const char* module, std::streambuf* message);

private:
    std::mutex _mutex;
    // Borrowed pointers: destroying the dispatcher does not delete the backends.
    std::vector<LoggerBackend*> _backends;
};

class Logger {
public:
    Logger(const char* module, LogDispatcher* dispatcher, int level)
        : _dispatcher(dispatcher), _moduleName(module), _level(level) {}
    // Shares the parent's settings; the message buffer is always its own.
    Logger(const Logger& parent)
        : _dispatcher(parent._dispatcher), _moduleName(parent._moduleName), _level(parent._level) {}
    Logger& operator=(const Logger& other) { setFrom(other); return *this; }

    void setDispatcher(LogDispatcher* dispatcher) { _dispatcher = dispatcher; }
    void setModuleName(const char* module) { _moduleName = module; }
    void setLevel(int level) { _level = level; }
    void setFrom(const Logger& other)
    {
        _dispatcher = other._dispatcher;
        _moduleName = other._moduleName;
        _level = other._level;
    }

    LogDispatcher* dispatcher() const { return _dispatcher; }
    const char* moduleName() const { return _moduleName; }
    int level() const { return _level; }

    template <typename... Args>
    void write(int level, const Args&... values)
    {
        // Tested before any formatting, so a dropped record costs only the evaluation of its
        // arguments.
        if (!_dispatcher || level > _level) return;
        _buffer.str(std::string());
        // str() replaces the text but keeps the error flags; a leftover failbit would turn each
        // later insertion into a no-op.
        _buffer.clear();
        (void)std::initializer_list<int>{((_buffer << values), 0)...};
        _dispatcher->write(level, _moduleName, _buffer.rdbuf());
    }

    template <typename... Args> void fatal(const Args&... v) { write(Fatal, v...); }
    template <typename... Args> void error(const Args&... v) { write(Error, v...); }
    template <typename... Args> void warning(const Args&... v) { write(Warning, v...); }
    template <typename... Args> void info(const Args&... v) { write(Info, v...); }
    template <typename... Args> void debug(const Args&... v) { write(Debug, v...); }
    template <typename... Args> void trace(const Args&... v) { write(Trace, v...); }

private:
    LogDispatcher* _dispatcher;
    // Only the pointer is kept, so the string must outlive this logger and its copies.
    const char* _moduleName;
    int _level;
    // Reused without a lock, so one Logger must not write from two threads at once.
    std::stringstream _buffer;
};

class OStreamLogger : public LoggerBackend {
public:
    OStreamLogger(std::ostream* stream, bool useColors) : _stream(stream), _useColors(useColors) {}
    void write(int level, const char* module, const char* message) override;
    void write(int level, const char* module, std::streambuf* message) override;

private:
    void _begin(int level, const char* module);
    void _end();

    std::ostream* _stream;
    bool _useColors;
};

// Ad-hoc debug output; drops everything until the game binds it.
extern Logger debugLogger;

} // namespace zeph
