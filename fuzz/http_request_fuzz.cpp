// Feeds arbitrary bytes to an HTTP responder session as its peer's request, cut into
// reads of random sizes (the first two bytes choose the cuts, the third the size of
// the memory body in KiB), then drains the reply. A crash, a receive buffer beyond
// the request cap plus one read, a name reaching ResourceProc that could leave the
// served folder, ResourceProc asked twice, a body piece beyond 64000 bytes, or body
// bytes other than the announced count is a finding.
#include <cstdint>
#include <string>

#include "Fennik/Network/CHTTPSession.h"
#include "fuzz/FuzzInput.h"

namespace {

int32_t gAsked = 0;
uint32_t gBodySize = 0;

bool LeavesTheFolder(const fCString& name)
{
    if (name.GetLength() > 0 && name[0] == u'/')
        return true;
    for (int32_t i = 0; i < name.GetLength(); ++i) {
        char16_t c = name[i];
        if (c == 0 || c == u'\\')
            return true;
        bool startsPart = i == 0 || name[i - 1] == u'/';
        bool endsPart = i + 2 == name.GetLength() || (i + 2 < name.GetLength() && name[i + 2] == u'/');
        if (c == u'.' && startsPart && endsPart && name[i + 1] == u'.')
            return true;
    }
    return false;
}

error OnResource(const fCString& name, int64_t, CHTTPSession*, fCStream**, int32_t*, int32_t*, fCString&)
{
    ++gAsked;
    Check(!LeavesTheFolder(name));
    return kNoErr;
}

error OnMemoryBody(fCMemFile& body, int32_t*, int64_t)
{
    std::string bytes(gBodySize, 'b');
    return body.WriteBytes(bytes.data(), int64_t(bytes.size()));
}

// The Content-length the queued header announces; -1 without one.
int64_t AnnouncedLength(const CMemBlockT<char>& block)
{
    std::string header(block.data ? block.data : "", block.count);
    size_t at = header.find("Content-length: ");
    if (at == std::string::npos)
        return -1;
    return std::stoll(header.substr(at + 16));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (size_t(1) << 20))
        return 0;
    uint32_t seed = uint32_t(data[0]) | (uint32_t(data[1]) << 8);
    gBodySize = uint32_t(data[2]) * 1024;
    data += 3;
    size -= 3;
    gAsked = 0;

    CHTTPSession session;
    session.mResourceProc = OnResource;
    session.mMemoryBodyProc = OnMemoryBody;
    Check(session.Start(0, u"", u"", u"", u"", 0) == kNoErr);
    size_t at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 16;
        size_t piece = r % 3 == 0 ? size_t(r % CHTTPSession::kReadSize) + 1 : size_t(r % 29) + 1;
        if (piece > size - at)
            piece = size - at;
        session.TakeRequestBytes(data + at, uint32_t(piece));
        at += piece;
        Check(session.mReceiveBuffer.GetSize() <=
              int64_t(CHTTPSession::kHeaderLimit + CHTTPSession::kReadSize));
    }
    Check(gAsked <= 1);
    if (session.mHeaderComplete && !session.mFinished) {
        int64_t announced = AnnouncedLength(session.mSendBlock);
        Check(announced >= 0);
        int64_t sent = 0;
        for (int i = 0; i < 1000 && !session.mFinished; ++i) {
            session.mSendBlock.Resize(0, 0);
            Check(session.FillSendBlock() == kNoErr);
            Check(session.mSendBlock.count <= CHTTPSession::kReadSize);
            sent += session.mSendBlock.count;
        }
        Check(session.mFinished && sent == announced);
    }
    return 0;
}
