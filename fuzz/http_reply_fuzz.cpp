// Feeds arbitrary bytes to an HTTP client session as its server's reply, cut into
// reads of random sizes (the first two bytes choose the cuts); the body goes to
// memory. A crash, a receive buffer beyond the header cap plus one read, a memory
// body beyond its limit, a body beyond the bytes its reply counts, a complete 206
// other than its range's bytes, a body count other than the bytes kept, or a hook
// called again after the exchange ended is a finding.
#include <cstdint>

#include "Fennik/Network/CHTTPSession.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr uint64_t kMemoryLimit = 1 << 20;
int32_t gHooksAfterEnd = 0;
bool gEnded = false;

error OnFail(CHTTPSession* session, int64_t)
{
    gHooksAfterEnd += gEnded;
    gEnded = session->mFinished != 0;
    return kNoErr;
}

error OnHeaders(fCArray<fCString>&, fCArray<fCString>&, int64_t)
{
    gHooksAfterEnd += gEnded;
    return kNoErr;
}

error OnDone(CHTTPSession* session, const fCString&, const fCString&, int32_t complete, uint64_t, int64_t)
{
    gHooksAfterEnd += gEnded;
    if (complete && session->mStatusCode == 206)
        Check(session->mBodyBytes == session->mRangeLast - session->mRangeFirst + 1);
    return kNoErr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (size_t(1) << 20))
        return 0;
    uint32_t seed = uint32_t(data[0]) | (uint32_t(data[1]) << 8);
    data += 2;
    size -= 2;
    gHooksAfterEnd = 0;
    gEnded = false;

    CHTTPSession session;
    session.SetMemoryLimit(kMemoryLimit);
    session.mFailProc = OnFail;
    session.mHeadersProc = OnHeaders;
    session.mDownloadDoneProc = OnDone;
    Check(session.BuildRequest(u"/", u"", u"", 0) == kNoErr);
    size_t at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 16;
        size_t piece = r % 3 == 0 ? size_t(r % CHTTPSession::kReadSize) + 1 : size_t(r % 29) + 1;
        if (piece > size - at)
            piece = size - at;
        session.TakeReplyBytes(data + at, uint32_t(piece));
        at += piece;
        gEnded = session.mFinished != 0;
        Check(session.mReceiveBuffer.GetSize() <=
              int64_t(CHTTPSession::kHeaderLimit + CHTTPSession::kReadSize));
        Check(uint64_t(session.mBodyMemory.GetSize()) <= kMemoryLimit);
        // Only body bytes are counted, whatever the framing.
        Check(session.mBodyBytes == uint64_t(session.mBodyMemory.GetSize()));
        if (session.mHeaderComplete && session.mBodyEndKnown)
            Check(session.mBodyBytes <= session.mBodyEnd);
    }
    Check(gHooksAfterEnd == 0);
    return 0;
}
