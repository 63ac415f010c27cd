#pragma once
// For the scope, no file this process writes may grow past a few bytes: a write then fails as on
// a full disk, with EFBIG instead of the signal that would end the process.
#include <signal.h>
#include <sys/resource.h>

namespace vorn_test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        _set = getrlimit(RLIMIT_FSIZE, &_saved) == 0;
        _oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = _saved;
        small.rlim_cur = bytes;
        _set = _set && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
        signal(SIGXFSZ, _oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set: the test would prove nothing.
    bool set() const { return _set; }

private:
    rlimit _saved{};
    void (*_oldHandler)(int) = nullptr;
    bool _set = false;
};

} // namespace vorn_test
