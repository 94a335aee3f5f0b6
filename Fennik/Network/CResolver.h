#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCStaticObject.h"
#include "Fennik/Core/fCString.h"

class CTCPSocket;

// IPv4 addresses are 32-bit values whose most significant byte is the first number of
// the dotted text: 10.0.0.1 is 0x0A000001. 0 is no address.

// 1 when the text is a dotted address: exactly four parts cut at ".", each a decimal
// number of 1 to 3 digits from 0 to 255. "1.2.3", "1..2.3", "1.2.3.300" and
// "1.2.3.4.5" are not.
int32_t IsDottedName(const fCString& text);
// The address of a dotted text; 0 for any text that is not one.
uint32_t ParseDottedQuad(const fCString& text);
// The four bytes, most significant first, in decimal, joined by ".".
fCString FormatDottedQuad(uint32_t address);
// Without ":", host is the whole text and port 0. Otherwise host is the text before
// the first ":" and port the text after it read by fCString::ToLong, kept in 16 bits
// ("host:" gives port 0).
void SplitHostPort(const fCString& text, fCString& host, uint16_t& port);
// The address of a name now: a dotted name at once, any other through the platform's
// blocking lookup (first IPv4 answer). 0, or 1 when there is none.
error LookupHostSync(const fCString& name, uint32_t& address);

// What a resolution answers: the name, its address (0 when it did not resolve), the
// request's user word and socket.
using ResolveCallback = error (*)(const fCString& name, uint32_t address, int64_t user, CTCPSocket* socket);

// The callback of CTCPSocket::ConnectToHost: the socket's OnResolved with (name,
// address, user); its result.
error SocketResolveCallback(const fCString& name, uint32_t address, int64_t user, CTCPSocket* socket);

// One resolution waiting for the platform's answer.
class CResolveReq : public fCBaseObject
{
public:
    CResolveReq() = default;
    CResolveReq(const CResolveReq&) = delete;
    CResolveReq& operator=(const CResolveReq&) = delete;
    virtual ~CResolveReq() = default;

    int64_t mUser = 0;
    CTCPSocket* mSocket = nullptr;
    ResolveCallback mCallback = nullptr;
    int32_t mCancelled = 0;
    fCString mName;
    int32_t mLookup = 0; // the platform's lookup number
};

// Turns host names into addresses for the TCP sockets. One process-wide instance keeps
// the requests that wait for the platform's answer, oldest first. Every request has a
// lookup of its own and is answered exactly once, on the main thread from the event
// loop: with the first IPv4 address, or with 0 when the name did not resolve.
class CResolver : public fCBaseObject
{
public:
    constexpr CResolver() = default;
    CResolver(const CResolver&) = delete;
    CResolver& operator=(const CResolver&) = delete;
    virtual ~CResolver() = default;

    // A dotted name calls back at once with its address, as does, with 0, a name that
    // is plainly no host name (only digits, "." and "-"; or its last part all digits)
    // or when no lookup can start. Any other name becomes a request whose answer
    // comes later. 0, or kErrOutOfMemory when the request cannot be kept (no call
    // back then).
    error Resolve(CTCPSocket* socket, const fCString& name, ResolveCallback callback, int64_t user);
    // The pending requests of a socket, or with a user word, are dropped: their
    // callbacks are never called.
    void CancelSocket(CTCPSocket* socket);
    void CancelUser(int64_t user);

    int32_t GetPendingCount() const { return mRequests.GetCount(); }

private:
    static void OnLookupDone(void* context, int32_t lookup, const std::vector<uint32_t>& addresses);
    void Drop(int32_t index);

    fCArray<CResolveReq*> mRequests; // owned
};

// The process-wide resolver. It is never destroyed, so a socket that cancels its
// requests while the program exits still finds it.
extern constinit fCStaticObject<CResolver> gResolver;
