// Feeds arbitrary bytes to a data pipe's receiver, cut into reads of random sizes, as a
// peer's bytes arrive. The first three bytes choose the cuts and the payload limit.
// A crash, an allocation beyond the limit, or delivered messages that differ from
// those a plain reading of the whole stream finds (the same ids and payloads, in
// order, whatever the cuts; nothing after a refused header) is a finding.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fennik/Network/CTCPAppSocket.h"
#include "fuzz/FuzzInput.h"

namespace {

struct Message
{
    uint32_t id;
    std::vector<uint8_t> payload;
};

class Collector : public CPipeHost
{
public:
    void AddIncomingConnection(CTCPAppSocket* socket) override { delete socket; }
    error OnPipeMessage(const PipeConnection&, uint32_t id, CASMemFile* payload) override
    {
        Check(payload->GetFilePos() == 0);
        std::vector<uint8_t> bytes(size_t(payload->GetSize()));
        if (!bytes.empty())
            std::memcpy(bytes.data(), payload->GetData(), bytes.size());
        messages.push_back({id, std::move(bytes)});
        return kNoErr;
    }
    std::vector<Message> messages;
};

uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The messages of the whole stream read in one go; refused is set when a header
// breaks the rules.
std::vector<Message> ReadWhole(const uint8_t* data, size_t size, uint32_t limit, bool& refused)
{
    std::vector<Message> messages;
    refused = false;
    size_t at = 0;
    while (size - at >= 20) {
        const uint8_t* h = data + at;
        uint32_t length = Word(h + 12);
        if (Word(h) != CTCPAppSocket::kMarker1 || Word(h + 8) != CTCPAppSocket::kMarker2 ||
            Word(h + 16) != CTCPAppSocket::kMarker3 || length > limit) {
            refused = true;
            break;
        }
        if (size - at - 20 < length)
            break;
        messages.push_back({Word(h + 4), std::vector<uint8_t>(h + 20, h + 20 + length)});
        at += 20 + size_t(length);
    }
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (size_t(1) << 20))
        return 0;
    uint32_t seed = uint32_t(data[0]) | (uint32_t(data[1]) << 8);
    uint32_t limit = data[2] >= 200 ? CTCPAppSocket::kDefaultPayloadLimit : uint32_t(data[2]) * 997u;
    data += 3;
    size -= 3;

    Collector collector;
    gPipeHost = &collector;
    {
        CTCPAppSocket pipe;
        pipe.SetPayloadLimit(limit);
        size_t at = 0;
        while (at < size) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = seed >> 16;
            size_t piece = r % 4 == 0 ? size_t(r % 64000) + 1 : size_t(r % 41) + 1;
            if (piece > size - at)
                piece = size - at;
            pipe.TakeBytes(data + at, uint32_t(piece));
            at += piece;
        }
        bool refused = false;
        std::vector<Message> expected = ReadWhole(data, size, limit, refused);
        Check(collector.messages.size() == expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            Check(collector.messages[i].id == expected[i].id);
            Check(collector.messages[i].payload == expected[i].payload);
        }
        Check(refused == (pipe.GetState() == kTCPAborted));
        Check(refused == (pipe.IsFinished() != 0));
    }
    gPipeHost = nullptr;
    return 0;
}
