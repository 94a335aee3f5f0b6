// The data pipe over loopback beside the same bytes through a plain blocking POSIX
// TCP socket pair, in the same run: 150 MB as 150 messages of 1 MB, and 100 000
// messages of 1 KB. Ours runs both pipe ends on the main thread, polling them and the
// event loop as the tick does (without its 10 ms wait), and queues each message while
// only a few wait; the peer writes from a thread and reads on the caller. Each benchmark reports the fastest
// run of each side and peer time / ours as "ratio" in the summary (goal: at least 0.5).
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Network/CTCPAppSocket.h"
#include "platform/EventLoop.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Counts what arrives, as the application would take it.
class CountingHost : public CPipeHost
{
public:
    void AddIncomingConnection(CTCPAppSocket* socket) override { accepted = socket; }
    error OnPipeMessage(const PipeConnection&, uint32_t, CASMemFile* payload) override
    {
        ++messages;
        bytes += uint64_t(payload->GetSize());
        return kNoErr;
    }
    CTCPAppSocket* accepted = nullptr;
    int64_t messages = 0;
    uint64_t bytes = 0;
};

struct PlatformApp
{
    PlatformApp() { platform::StartPlatformApplication(argc, argv); }
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    int argc = 1;
};

// Both ends of a pipe on loopback, connected.
class PipePair
{
public:
    PipePair()
    {
        static PlatformApp app;
        gPipeHost = &mHost;
        mListener.OpenListener(0);
        mListener.Bind(0, kLoopback);
        mListener.SetListening();
        mClient.ConnectToAddress(kLoopback, mListener.GetLocalPort());
        for (int i = 0; i < 100000 && !(mHost.accepted && mClient.CanSend()); ++i)
            Turn();
        if (mHost.accepted)
            mHost.accepted->SetPayloadLimit(uint32_t(2) << 20);
    }
    ~PipePair()
    {
        delete mHost.accepted;
        gPipeHost = nullptr;
    }
    bool IsReady() const { return mHost.accepted && mClient.CanSend(); }

    // Sends the messages, queueing each while at most a few wait (as a program that
    // streams would), and waits until all have arrived.
    bool Run(int32_t count, fCMemFile& payload)
    {
        mHost.messages = 0;
        int32_t queued = 0;
        const int32_t ahead = payload.GetSize() > 65536 ? 4 : 256;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (mHost.messages < count) {
            while (queued < count && mClient.GetQueuedCount() < ahead) {
                if (mClient.QueueMessage(uint32_t(queued++), &payload) != kNoErr)
                    return false;
            }
            Turn();
            if (std::chrono::steady_clock::now() > end)
                return false;
        }
        return true;
    }

private:
    void Turn()
    {
        platform::ProcessPendingEvents();
        mListener.Poll();
        mClient.Poll();
        if (mHost.accepted)
            mHost.accepted->Poll();
    }

    CountingHost mHost;
    CTCPAppSocket mListener;
    CTCPAppSocket mClient;
};

// A connected pair of blocking loopback TCP sockets.
class PosixPair
{
public:
    PosixPair()
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        mWriter = socket(AF_INET, SOCK_STREAM, 0);
        connect(mWriter, reinterpret_cast<sockaddr*>(&address), sizeof address);
        mReader = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~PosixPair()
    {
        close(mWriter);
        close(mReader);
    }

    // Writes count messages (header and payload, one write each) from a thread and
    // reads the same number of bytes here.
    bool Run(int32_t count, const std::vector<uint8_t>& message)
    {
        std::thread writer([&] {
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* p = message.data();
                size_t left = message.size();
                while (left > 0) {
                    ssize_t n = write(mWriter, p, std::min<size_t>(left, 64000));
                    if (n <= 0)
                        return;
                    p += n;
                    left -= size_t(n);
                }
            }
        });
        uint64_t expected = uint64_t(count) * message.size(), got = 0;
        std::vector<uint8_t> buffer(64000);
        while (got < expected) {
            ssize_t n = read(mReader, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            got += uint64_t(n);
        }
        writer.join();
        return got == expected;
    }

private:
    int mWriter = -1;
    int mReader = -1;
};

void Compare(benchmark::State& state, int32_t count, size_t payloadBytes)
{
    PipePair pipe;
    PosixPair posix;
    if (!pipe.IsReady()) {
        state.SkipWithError("the pipe did not connect");
        return;
    }
    std::vector<uint8_t> bytes(payloadBytes, 0x5A);
    fCMemFile payload;
    payload.WriteBytes(bytes.data(), int64_t(bytes.size()));
    fCMemFile framed;
    CTCPAppSocket::WriteMessage(framed, 1, &payload);
    std::vector<uint8_t> message(framed.GetData(), framed.GetData() + framed.GetSize());

    using Clock = std::chrono::steady_clock;
    double peerBest = 1e30, oursBest = 1e30;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        bool peerDone = posix.Run(count, message);
        Clock::time_point middle = Clock::now();
        bool oursDone = pipe.Run(count, payload);
        Clock::time_point end = Clock::now();
        if (!peerDone || !oursDone) {
            state.SkipWithError("the peer or ours failed");
            return;
        }
        peerBest = std::min(peerBest, std::chrono::duration<double>(middle - start).count());
        oursBest = std::min(oursBest, std::chrono::duration<double>(end - middle).count());
    }
    state.counters["peer_ms"] = peerBest * 1e3;
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["throughput_vs_peer"] = peerBest / oursBest;
    state.SetBytesProcessed(state.iterations() * int64_t(count) * int64_t(message.size()));
}

void Pipe150MB(benchmark::State& state)
{
    Compare(state, 150, 1000000);
}
BENCHMARK(Pipe150MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void Pipe100kMessagesOf1KB(benchmark::State& state)
{
    Compare(state, 100000, 1024);
}
BENCHMARK(Pipe100kMessagesOf1KB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
