/*
 * Passes each message to the registered backends in turn, under one mutex; the stream backend
 * frames it with a module prefix, optional colour and a flushed newline.
 */
#include "zeph/core/log.h"

#include "zeph/core/assert.h"

namespace zeph {

Logger debugLogger("", nullptr, 3);

void LogDispatcher::addBackend(LoggerBackend* backend)
{
    ZEPH_ASSERT(backend);
    std::lock_guard<std::mutex> lock(_mutex);
    _backends.push_back(backend);
}

void LogDispatcher::write(int level, const char* module, std::streambuf* message)
{
    // Held while the backends write, so lines from different threads cannot mix; a backend must
    // not log through this dispatcher again.
    std::lock_guard<std::mutex> lock(_mutex);
    for (LoggerBackend* backend : _backends) {
        // Every backend reads the whole message from its start.
        message->pubseekpos(0, std::ios_base::in);
        backend->write(level, module, message);
    }
}

namespace {
const int levelColors[] = {196, 160, 172, 40, 67, 244};
}

void OStreamLogger::_begin(int level, const char* module)
{
    // Other levels would index past the table, so they stay uncoloured. Level 1 gives
    // "38;5;160;1m", bold; level 3 gives "38;5;40m".
    if (_useColors && level >= 0 && level <= 5)
        *_stream << "\x1b[38;5;" << levelColors[level] << (level <= 2 ? ";1m" : "m");
    *_stream << module << ": ";
}

void OStreamLogger::_end()
{
    if (_useColors) *_stream << "\x1b[0m";
    *_stream << '\n';
    _stream->flush();
}

void OStreamLogger::write(int level, const char* module, const char* message)
{
    _begin(level, module);
    *_stream << message;
    _end();
}

void OStreamLogger::write(int level, const char* module, std::streambuf* message)
{
    _begin(level, module);
    // Inserting an empty streambuf sets failbit; the line must still be written.
    if (message->sgetc() != std::char_traits<char>::eof()) *_stream << message;
    _end();
}

} // namespace zeph
