// The HTTP client beside curl, in the same run: 200 MB from the same local server on
// loopback into a file, once length-delimited and once chunked (64 KiB chunks), with
// `curl -s -o` of the same address into a file of its own. The server is a plain POSIX
// thread that sends the body from memory. Each benchmark reports the fastest run of
// each side and "ratio" = ours / curl's time (goal: at most 1.2).
//
// And the responder's request handling: a request of n bytes arriving one byte per
// read, beside a plain incremental search (append, look at the last four bytes), for
// n of 1, 8 and 32 KiB; the complexity line shows whether ours stays linear.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Network/CHTTPSession.h"
#include "platform/EventLoop.h"

// Each transfer iteration is a pair: Compare starts a BodyServer on its own thread, then runs
// FetchCurl and FetchOurs one after the other against the port it published, timing each with a
// steady clock. Both clients write into one temporary folder, and a run counts only if its file
// ends up exactly kBodySize long. The parsing benchmarks need no BodyServer: MakeRequest builds
// the bytes, which go one at a time into a session or into a plain string.
extern char** environ;

namespace {

// Not a multiple of kChunk: 3051 full pieces make 199,950,336 bytes, so the last piece is 49,664
// bytes. Both send loops therefore cap their final piece.
constexpr uint64_t kBodySize = 200ull * 1000 * 1000;
constexpr size_t kChunk = 64 * 1024;

// The default member initialisers run before the constructor body, so argc and argv are already
// set when the platform starts. The argument array is writable, null-terminated and lives as long
// as the object.
struct PlatformApp
{
    PlatformApp() { platform::StartPlatformApplication(argc, argv); }
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    int argc = 1;
};

// send may accept only part of the data, so the loop advances until nothing is left. MSG_NOSIGNAL
// turns a connection closed by the client into a false return instead of a SIGPIPE that would end
// the benchmark.
bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t written = send(fd, p, n, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        p += written;
        n -= size_t(written);
    }
    return true;
}

// Serves GET /length and GET /chunked on 127.0.0.1, one connection at a time, until
// destroyed.
class BodyServer
{
public:
    BodyServer() : mBody(kChunk)
    {
        // The second term shifts the pattern every 512 bytes: byte 0 is 0 and byte 512 is 1, where
        // the first term alone would repeat every 256 bytes.
        for (size_t i = 0; i < mBody.size(); ++i)
            mBody[i] = char(i * 131 + (i >> 9));
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        // The port stays zero, so the system picks a free one at bind; getsockname then reads it
        // back for the clients.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mListener, 4);
        socklen_t length = sizeof address;
        getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last, because Serve uses the listener at once. A client that connects before the
        // first accept waits in the listen queue.
        mThread = std::thread([this] { Serve(); });
    }
    ~BodyServer()
    {
        // Serve sees the flag at its next pass, at most about 50 ms later when idle. The listener
        // is closed only after the join, so the thread cannot poll a descriptor that is already
        // closed.
        mStop = true;
        mThread.join();
        close(mListener);
    }
    uint16_t port = 0;

private:
    void Serve()
    {
        while (!mStop) {
            pollfd p = {mListener, POLLIN, 0};
            // The timeout lets the loop look at mStop again even when no client connects.
            if (poll(&p, 1, 50) <= 0)
                continue;
            int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            // The header end may be split between two reads, so the search covers everything
            // received so far, not just the newest bytes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            // The 13 characters include the space after the path, so a longer path that merely
            // starts with /chunked does not match. Every other request gets the length-delimited
            // body.
            if (request.compare(0, 13, "GET /chunked ") == 0)
                SendChunked(connection);
            else
                SendLength(connection);
            close(connection);
        }
    }
    void SendLength(int fd)
    {
        std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n";
        if (!WriteAll(fd, header.data(), header.size()))
            return;
        for (uint64_t sent = 0; sent < kBodySize; sent += kChunk) {
            size_t n = size_t(std::min<uint64_t>(kChunk, kBodySize - sent));
            if (!WriteAll(fd, mBody.data(), n))
                return;
        }
    }
    void SendChunked(int fd)
    {
        const char header[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // One less than the array size, to leave out the terminating null.
        if (!WriteAll(fd, header, sizeof header - 1))
            return;
        std::string piece;
        for (uint64_t sent = 0; sent < kBodySize; sent += kChunk) {
            size_t n = size_t(std::min<uint64_t>(kChunk, kBodySize - sent));
            char line[16];
            // The chunk size is written in hexadecimal: 65,536 bytes give "10000" and the last
            // 49,664 give "c200". Either fits the 16-byte line with its line end and null.
            int length = std::snprintf(line, sizeof line, "%zx\r\n", n);
            // Size line, data and line end are joined into one buffer, so that each chunk is
            // handed to WriteAll in one call; the string keeps its capacity from one chunk to the
            // next.
            piece.assign(line, size_t(length));
            piece.append(mBody.data(), n);
            piece += "\r\n";
            if (!WriteAll(fd, piece.data(), piece.size()))
                return;
        }
        // The zero-sized chunk marks the end of the body; without it a client could not tell a
        // complete transfer from a broken one.
        WriteAll(fd, "0\r\n\r\n", 5);
    }

    std::vector<char> mBody;
    int mListener = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// Our client: the exchange into a file, polled as the tick does (without its wait).
bool FetchOurs(uint16_t port, const char16_t* path, const std::filesystem::path& folder)
{
    CHTTPSession session;
    fCString address = fCString(u"127.0.0.1:") + fCString(int32_t(port));
    if (session.Start(1, address, path, folder.u16string().c_str(), u"ours.bin", 0) != kNoErr)
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        platform::ProcessPendingEvents();
        session.Poll();
        int32_t state = session.GetState();
        // Failure and abort leave the loop too; the size checks after it decide whether the
        // transfer succeeded.
        if (state == kTCPClosed || state == kTCPFailed || state == kTCPAborted)
            break;
        // A length-delimited transfer stops the clock as soon as the session is finished, while a
        // chunked one goes on until the connection reaches one of the end states above.
        if (session.mFinished && !session.mChunked)
            break;
        if (std::chrono::steady_clock::now() > end)
            return false;
    }
    return session.mBodyBytes >= kBodySize && std::filesystem::file_size(folder / "ours.bin") == kBodySize;
}

bool FetchCurl(uint16_t port, const char* path, const std::filesystem::path& folder)
{
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    std::string out = (folder / "curl.bin").string();
    std::vector<std::string> args = {"curl", "-s", "-o", out, url};
    // These pointers refer to the strings in args, which must stay unchanged until the spawn. The
    // closing null is required by posix_spawnp.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Looks curl up in PATH. Its process start and exit fall inside the measured time.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::file_size(out) == kBodySize;
}

void Compare(benchmark::State& state, const char16_t* ourPath, const char* curlPath)
{
    // Static, so the platform is started once, on the first call, and shared by both transfer
    // benchmarks.
    static PlatformApp app;
    BodyServer server;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora_http_bench";
    std::filesystem::create_directories(folder);
    using Clock = std::chrono::steady_clock;
    // Larger than any real run, so the first successful pair replaces both values.
    double peerBest = 1e30, oursBest = 1e30;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        bool peerDone = FetchCurl(server.port, curlPath, folder);
        Clock::time_point middle = Clock::now();
        bool oursDone = FetchOurs(server.port, ourPath, folder);
        Clock::time_point end = Clock::now();
        if (!peerDone || !oursDone) {
            state.SkipWithError("curl or ours failed");
            break;
        }
        peerBest = std::min(peerBest, std::chrono::duration<double>(middle - start).count());
        oursBest = std::min(oursBest, std::chrono::duration<double>(end - middle).count());
    }
    std::filesystem::remove_all(folder);
    state.counters["curl_ms"] = peerBest * 1e3;
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["ratio"] = oursBest / peerBest;
    // Each iteration moves the body twice, once per client, and the benchmark's own time covers
    // both; the separate times are in the counters.
    state.SetBytesProcessed(state.iterations() * int64_t(kBodySize) * 2);
}

void Http200MBLengthDelimited(benchmark::State& state)
{
    Compare(state, u"/length", "/length");
}
BENCHMARK(Http200MBLengthDelimited)->Unit(benchmark::kMillisecond)->Iterations(3);

void Http200MBChunked(benchmark::State& state)
{
    Compare(state, u"/chunked", "/chunked");
}
BENCHMARK(Http200MBChunked)->Unit(benchmark::kMillisecond)->Iterations(3);

// A request of n bytes: the request line, header lines and the empty line.
std::string MakeRequest(size_t n)
{
    std::string request = "GET /index.html HTTP/1.1\r\n";
    while (request.size() + 40 < n)
        request += "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    // A filler line brings the total to exactly n, with 4 bytes kept for the line end and the
    // empty line. The subtraction is unsigned, so the request must not be longer than n - 4 here.
    request += std::string(n - request.size() - 4, 'b');
    return request + "\r\n\r\n";
}

void RequestByteByByte_Ours(benchmark::State& state)
{
    std::string request = MakeRequest(size_t(state.range(0)));
    for (auto _ : state) {
        // A new session for every request, so no parser state carries over; its construction is
        // part of the measured time.
        CHTTPSession session;
        // Refuses the resource without supplying a stream, so no body has to be produced and the
        // cost stays with reading the request.
        session.mResourceProc = [](const fCString&, int64_t, CHTTPSession*, fCStream**, int32_t*,
                                   int32_t* refuse, fCString&) -> error {
            *refuse = 1;
            return kNoErr;
        };
        session.Start(0, u"", u"", u"", u"", 0);
        for (char c : request)
            session.TakeRequestBytes(reinterpret_cast<const uint8_t*>(&c), 1);
        benchmark::DoNotOptimize(session.mFinished);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(RequestByteByByte_Ours)->Arg(1 << 10)->Arg(8 << 10)->Arg(32 << 10)->Complexity(benchmark::oN);

void RequestByteByByte_AppendAndSearchTail(benchmark::State& state)
{
    std::string request = MakeRequest(size_t(state.range(0)));
    for (auto _ : state) {
        std::string buffer;
        size_t end = 0;
        for (char c : request) {
            buffer += c;
            // The size test keeps the comparison from starting before the buffer. Only four bytes
            // are examined per arrival, so the total work grows linearly with n; the match comes
            // at the last byte, leaving end equal to n.
            if (buffer.size() >= 4 && std::memcmp(buffer.data() + buffer.size() - 4, "\r\n\r\n", 4) == 0) {
                end = buffer.size();
                break;
            }
        }
        benchmark::DoNotOptimize(end);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(RequestByteByByte_AppendAndSearchTail)
    ->Arg(1 << 10)
    ->Arg(8 << 10)
    ->Arg(32 << 10)
    ->Complexity(benchmark::oN);

} // namespace
