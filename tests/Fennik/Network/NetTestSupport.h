#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/EventLoop.h"

constexpr uint32_t kLoopback = 0x7F000001;

// The platform application the endpoints need, for the whole test program.
class NetworkTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        if (!platform::HasPlatformApplication())
            platform::StartPlatformApplication(sArgc, sArgv);
    }
    static void TearDownTestSuite() { platform::EndPlatformApplication(); }

    // Runs the event loop and step until done answers true or the time is up (at most
    // seconds); answers done's last answer.
    static bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                          double seconds = 5.0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            platform::ProcessPendingEvents();
            if (step)
                step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    // Runs the event loop and step for the given time.
    static void PumpFor(double seconds, const std::function<void()>& step = {})
    {
        PumpUntil([] { return false; }, step, seconds);
    }

private:
    static inline char sName[8] = "velmora";
    static inline char* sArgv[2] = {sName, nullptr};
    static inline int sArgc = 1;
};

// A plain POSIX peer on the loopback address, started by the test itself.
class LoopbackPeer
{
public:
    LoopbackPeer() = default;
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer()
    {
        Close();
        if (mListener >= 0)
            close(mListener);
    }

    // Listens on 127.0.0.1 at a free port; the port.
    uint16_t Listen()
    {
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mListener, 8);
        socklen_t length = sizeof address;
        getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    // Takes a waiting connection; false when none came in time.
    bool Accept(int timeoutMs = 0)
    {
        pollfd p = {mListener, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        mConnection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        return mConnection >= 0;
    }

    // Connects to 127.0.0.1:port (blocking).
    bool Connect(uint16_t port)
    {
        mConnection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return connect(mConnection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool SendAll(const void* bytes, size_t count)
    {
        const char* p = static_cast<const char*>(bytes);
        while (count > 0) {
            ssize_t n = send(mConnection, p, count, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            p += n;
            count -= size_t(n);
        }
        return true;
    }
    bool SendAll(const std::vector<uint8_t>& bytes) { return SendAll(bytes.data(), bytes.size()); }

    // Reads until the peer closes, at most limit bytes or seconds.
    std::vector<uint8_t> ReadToEnd(size_t limit, int seconds = 10)
    {
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (bytes.size() < limit && std::chrono::steady_clock::now() < end) {
            pollfd p = {mConnection, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            ssize_t n = recv(mConnection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    void Close()
    {
        if (mConnection >= 0)
            close(mConnection);
        mConnection = -1;
    }

    // A port with nothing listening on it (bound for an instant, then closed).
    static uint16_t FreePort()
    {
        LoopbackPeer peer;
        return peer.Listen();
    }

private:
    int mListener = -1;
    int mConnection = -1;
};

// Reproducible test bytes.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}
