/*
 * Reads and writes dotted IPv4 text and turns host names into addresses, either at once or through
 * the platform's asynchronous lookup. Both ways in, LookupHostSync and CResolver::Resolve, take a
 * dotted text first, then refuse a text that cannot be a host, and only then ask the platform. A
 * waiting request sits in mRequests until OnLookupDone finds it by its lookup number or a cancel
 * drops it. Either way it leaves the list before it is deleted.
 */
#include "Fennik/Network/CResolver.h"

#include <string>

#include "Fennik/Network/CTCPSocket.h"
#include "platform/HostLookup.h"

constinit fCStaticObject<CResolver> gResolver;

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The four parts of a dotted text, or false.
bool ReadDottedParts(const fCString& text, uint32_t parts[4])
{
    const char16_t* p = text.GetText();
    int32_t n = text.GetLength();
    int32_t part = 0;
    int32_t i = 0;
    while (part < 4) {
        // Three digits at most keep value within 999, so it cannot overflow. A fourth digit stays
        // unread and fails the "." test or the final length test: "1.2.3.1234" stops at 123 with
        // one character left.
        int32_t start = i;
        uint32_t value = 0;
        while (i < n && IsDigit(p[i]) && i - start < 3)
            value = value * 10 + uint32_t(p[i++] - u'0');
        if (i == start || value > 255)
            return false;
        parts[part++] = value;
        if (part < 4) {
            if (i >= n || p[i] != u'.')
                return false;
            ++i;
        }
    }
    return i == n;
}

// A name no lookup can turn into a host: empty, only digits, dots, signs and spaces,
// or a last part of digits only (no top-level name is numeric).
bool IsPlainlyNotAHostName(const fCString& name)
{
    const char16_t* p = name.GetText();
    int32_t n = name.GetLength();
    bool numeric = true;
    for (int32_t i = 0; i < n && numeric; ++i)
        numeric = IsDigit(p[i]) || p[i] == u'.' || p[i] == u'-' || p[i] == u'+' || p[i] == u' ';
    if (n == 0 || numeric)
        return true;
    int32_t end = n;
    if (p[end - 1] == u'.')
        --end;
    int32_t start = end;
    while (start > 0 && p[start - 1] != u'.')
        --start;
    if (start == end)
        return false;
    for (int32_t i = start; i < end; ++i) {
        if (!IsDigit(p[i]))
            return false;
    }
    return true;
}

std::u16string ToUnits(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

} // namespace

int32_t IsDottedName(const fCString& text)
{
    uint32_t parts[4];
    return ReadDottedParts(text, parts) ? 1 : 0;
}

uint32_t ParseDottedQuad(const fCString& text)
{
    uint32_t parts[4];
    if (!ReadDottedParts(text, parts))
        return 0;
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

fCString FormatDottedQuad(uint32_t address)
{
    fCString text;
    text.Format(u"%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
    return text;
}

void SplitHostPort(const fCString& text, fCString& host, uint16_t& port)
{
    int32_t colon = text.Find(0, fCString(u":"));
    if (colon < 0) {
        host = text;
        port = 0;
        return;
    }
    fCString after = text.Mid(colon + 1, text.GetLength());
    host = text.Left(colon);
    // The cast keeps the low 16 bits: a value of 65616 becomes port 80.
    port = uint16_t(after.ToLong());
}

error LookupHostSync(const fCString& name, uint32_t& address)
{
    if (IsDottedName(name)) {
        address = ParseDottedQuad(name);
        return kNoErr;
    }
    if (IsPlainlyNotAHostName(name))
        return kErrGeneric;
    // A local takes the answer, so address keeps the caller's value when the lookup fails.
    uint32_t found = 0;
    if (!platform::LookupHostNow(ToUnits(name), found))
        return kErrGeneric;
    address = found;
    return kNoErr;
}

error SocketResolveCallback(const fCString& name, uint32_t address, int64_t user, CTCPSocket* socket)
{
    fCString copy(name);
    return socket->OnResolved(copy, address, user);
}

// ---- CResolver ------------------------------------------------------------------------

error CResolver::Resolve(CTCPSocket* socket, const fCString& name, ResolveCallback callback, int64_t user)
{
    // The callback can run before Resolve returns, so the caller must have everything it needs in
    // place first, as CTCPSocket::ConnectToHost does with mRemotePort.
    if (IsDottedName(name))
        return callback(name, ParseDottedQuad(name), user, socket);
    if (IsPlainlyNotAHostName(name))
        return callback(name, 0, user, socket);

    auto* request = new CResolveReq;
    if (!request)
        return kErrOutOfMemory;
    request->mUser = user;
    request->mSocket = socket;
    request->mCallback = callback;
    // The request is stored before the lookup starts, so a failure here leaves no lookup to
    // cancel.
    if (request->mName.Assign(name) != kNoErr || mRequests.Add(request) != kNoErr) {
        delete request;
        return kErrOutOfMemory;
    }
    int32_t lookup = platform::StartHostLookup(ToUnits(name), &CResolver::OnLookupDone, this);
    if (lookup == 0) {
        // The new request is the last entry and its mLookup is still 0, so Drop cancels nothing at
        // the platform. The callback then gets name, since the request and its mName are gone.
        Drop(mRequests.GetCount() - 1);
        return callback(name, 0, user, socket);
    }
    request->mLookup = lookup;
    return kNoErr;
}

void CResolver::OnLookupDone(void* context, int32_t lookup, const std::vector<uint32_t>& addresses)
{
    auto* self = static_cast<CResolver*>(context);
    // An answer whose number matches no request is ignored.
    for (int32_t i = 0; i < self->mRequests.GetCount(); ++i) {
        CResolveReq* request = self->mRequests[i];
        if (request->mLookup != lookup)
            continue;
        // Off the list before the call, which may start or cancel other requests.
        self->mRequests.RemoveAt(i);
        if (!request->mCancelled)
            request->mCallback(request->mName, addresses.empty() ? 0 : addresses.front(), request->mUser,
                               request->mSocket);
        // Deleted only after the callback, which was given a reference to the request's mName.
        delete request;
        return;
    }
}

void CResolver::Drop(int32_t index)
{
    CResolveReq* request = mRequests[index];
    mRequests.RemoveAt(index);
    // A lookup number of 0 means that no lookup was started.
    if (request->mLookup)
        platform::CancelHostLookup(request->mLookup);
    delete request;
}

void CResolver::CancelSocket(CTCPSocket* socket)
{
    // Runs from the back because Drop shifts the later entries down; those have been looked at
    // already.
    for (int32_t i = mRequests.GetCount() - 1; i >= 0; --i) {
        if (mRequests[i]->mSocket == socket) {
            mRequests[i]->mCancelled = 1;
            Drop(i);
        }
    }
}

void CResolver::CancelUser(int64_t user)
{
    // CTCPSocket::ConnectToHost uses the user word 0, so CancelUser(0) drops every name connect
    // started that way, whatever its socket.
    for (int32_t i = mRequests.GetCount() - 1; i >= 0; --i) {
        if (mRequests[i]->mUser == user) {
            mRequests[i]->mCancelled = 1;
            Drop(i);
        }
    }
}
