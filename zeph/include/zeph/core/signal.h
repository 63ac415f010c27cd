#pragma once
// Signals with reference-counted connection records kept in a doubly linked list,
// and trackers that let an owner cut all the connections it made at once.
#include <functional>
#include <utility>
#include <vector>

#include "zeph/core/assert.h"

namespace zeph {

class SignalBase;
class ConnectionTracker;
struct _Connection;

// Counted handle to a connection record.
class Connection {
public:
    Connection() = default;
    explicit Connection(_Connection* c);
    Connection(const Connection& other);
    Connection(Connection&& other) noexcept : _c(other._c) { other._c = nullptr; }
    Connection& operator=(const Connection& other);
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    _Connection* _get() const { return _c; }
    _Connection* operator->() const
    {
        ZEPH_ASSERT(_c);
        return _c;
    }
    bool isValid() const { return _c != nullptr; }
    void disconnect();
    // Puts a connected record on the tracker's list; an empty or disconnected handle, or one
    // already tracked, fails the assertion.
    void track(ConnectionTracker& tracker);
    void reset();

private:
    _Connection* _c = nullptr;
};

struct _Connection {
    virtual ~_Connection() = default;
    // Drops the callable and whatever it captured.
    virtual void _clearSlot() = 0;

    int refCount = 0;
    SignalBase* signal = nullptr;
    Connection prev;
    Connection next;
    ConnectionTracker* tracker = nullptr;
    Connection trackerPrev;
    Connection trackerNext;
};

class SignalBase {
public:
    virtual void _disconnect(_Connection* conn) = 0;

protected:
    ~SignalBase() = default;
};

class ConnectionTracker {
public:
    ConnectionTracker() = default;
    ConnectionTracker(const ConnectionTracker&) = delete;
    ConnectionTracker& operator=(const ConnectionTracker&) = delete;
    ~ConnectionTracker();

    void disconnectAll();
    bool empty() const { return !_first.isValid(); }

private:
    friend class Connection;
    void _untrack(_Connection* conn);

    Connection _first;
};

template <typename... Args>
class Signal final : public SignalBase {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    ~Signal()
    {
        while (_firstConnection.isValid()) {
            Connection c = _firstConnection;
            c.disconnect();
        }
        _firstConnection.reset();
        _lastConnection.reset();
    }

    Connection connect(Slot slot)
    {
        Connection c(new _Record(std::move(slot)));
        c->signal = this;
        c->prev = _lastConnection;
        if (_lastConnection.isValid())
            _lastConnection->next = c;
        else
            _firstConnection = c;
        _lastConnection = c;
        return c;
    }

    // Calls each slot connected when the emission starts once, in order. A slot may
    // disconnect itself or any other one, and drop the last handle to it: the list is walked
    // through held handles, and a slot disconnected before its turn is skipped.
    void emit(Args... args)
    {
        std::vector<Connection> connected;
        for (_Connection* c = _firstConnection._get(); c; c = c->next._get()) connected.emplace_back(c);
        for (const Connection& c : connected)
            if (c->signal == this) static_cast<_Record*>(c._get())->call(args...);
    }

    void _disconnect(_Connection* conn) override
    {
        if (conn->prev.isValid()) {
            ZEPH_ASSERT(_firstConnection._get() != conn);
            conn->prev->next = conn->next;
        } else {
            ZEPH_ASSERT(_firstConnection._get() == conn);
            _firstConnection = conn->next;
        }
        if (conn->next.isValid()) {
            ZEPH_ASSERT(_lastConnection._get() != conn);
            conn->next->prev = conn->prev;
        } else {
            ZEPH_ASSERT(_lastConnection._get() == conn);
            _lastConnection = conn->prev;
        }
        conn->_clearSlot();
        conn->signal = nullptr;
        conn->prev.reset();
        conn->next.reset();
    }

    const Connection& _first() const { return _firstConnection; }
    const Connection& _last() const { return _lastConnection; }

private:
    struct _Record : _Connection {
        explicit _Record(Slot s) : slot(std::move(s)) {}
        // A slot that disconnects itself keeps its callable, and what it captured, until it returns.
        void _clearSlot() override
        {
            if (running != 0)
                cleared = true;
            else
                slot = nullptr;
        }
        void call(Args... args)
        {
            struct Running {
                _Record* record;
                ~Running()
                {
                    if (--record->running == 0 && record->cleared) {
                        record->cleared = false;
                        record->slot = nullptr;
                    }
                }
            } guard{this};
            ++running;
            slot(args...);
        }
        Slot slot;
        int running = 0;  // calls in progress: a slot may emit its own signal again
        bool cleared = false;
    };

    Connection _firstConnection;
    Connection _lastConnection;
};

} // namespace zeph
