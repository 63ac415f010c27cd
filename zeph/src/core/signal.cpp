#include "zeph/core/signal.h"

namespace zeph {

Connection::Connection(_Connection* c) : _c(c)
{
    if (_c) ++_c->refCount;
}

Connection::Connection(const Connection& other) : _c(other._c)
{
    if (_c) ++_c->refCount;
}

Connection& Connection::operator=(const Connection& other)
{
    // Take the new reference before dropping the old one: they may be the same record.
    _Connection* old = _c;
    _c = other._c;
    if (_c) ++_c->refCount;
    if (old && --old->refCount == 0) delete old;
    return *this;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        _Connection* old = _c;
        _c = other._c;
        other._c = nullptr;
        if (old && --old->refCount == 0) delete old;
    }
    return *this;
}

Connection::~Connection() { reset(); }

void Connection::reset()
{
    _Connection* old = _c;
    _c = nullptr;
    if (old && --old->refCount == 0) {
        // Release the record's own handles in this order before freeing it.
        old->trackerNext.reset();
        old->trackerPrev.reset();
        old->next.reset();
        old->prev.reset();
        delete old;
    }
}

void Connection::disconnect()
{
    if (!_c || !_c->signal) return;
    // Unlinking may reassign the handle we were called on; work on a held copy.
    Connection keep(*this);
    _Connection* rec = keep._c;
    if (rec->tracker) rec->tracker->_untrack(rec);
    rec->signal->_disconnect(rec);
}

void Connection::track(ConnectionTracker& tracker)
{
    // Only a live connection can be cut later: a disconnected one would never leave the list.
    ZEPH_ASSERT(_c && _c->signal);
    ZEPH_ASSERT(!_c->tracker);
    _c->tracker = &tracker;
    _c->trackerNext = tracker._first;
    if (tracker._first.isValid()) tracker._first->trackerPrev = *this;
    tracker._first = *this;
}

void ConnectionTracker::_untrack(_Connection* conn)
{
    ZEPH_ASSERT(conn->tracker);
    if (conn->trackerPrev.isValid())
        conn->trackerPrev->trackerNext = conn->trackerNext;
    else
        _first = conn->trackerNext;
    if (conn->trackerNext.isValid()) conn->trackerNext->trackerPrev = conn->trackerPrev;
    conn->tracker = nullptr;
    conn->trackerPrev.reset();
    conn->trackerNext.reset();
}

void ConnectionTracker::disconnectAll()
{
    while (_first.isValid()) {
        Connection c = _first;
        c.disconnect();
    }
}

ConnectionTracker::~ConnectionTracker()
{
    disconnectAll();
    _first.reset();
}

} // namespace zeph
