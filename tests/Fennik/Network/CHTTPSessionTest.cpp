/*
 * Checks CHTTPSession from two sides. The HTTPRequest tests call BuildRequest and
 * SetDownloadFileName directly, with no network. The HTTPSession tests run whole exchanges against
 * local server processes: a test describes the bytes as Reply values, ScriptServer writes them to
 * a JSON script and starts the server, and Download connects, polls the session and counts its
 * hook calls. The session moves on only while it is polled, so each test pumps until an end state
 * before it checks anything. Script, captured request and downloaded files share temporary
 * folders, which must outlive the server and session using them.
 */
#include "Fennik/Network/CHTTPSession.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "tests/Fennik/Network/NetTestSupport.h"
#include "tests/support/TempFolder.h"

// POSIX leaves this declaration to the program. posix_spawnp passes it on, so the server process
// gets the test's own environment.
extern char** environ;

namespace {

// Gives two lower-case digits per byte, high half first, so CR LF becomes "0d0a". The loop
// variable is unsigned because a plain char may be negative from 0x80 up, and shifting it would
// then index before the digit table.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Reads in binary, so CR LF and null bytes arrive unchanged. A file that is missing or cannot be
// opened gives an empty string and no error, so a comparison with a non-empty expected text still
// fails.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes have left its buffer before a server or session opens the file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A local server process on 127.0.0.1, started by the test and ended with it.
class ServerProcess
{
public:
    // Starts args[0], looked up in PATH, with its standard output on a pipe the test reads.
    // Nothing is thrown on failure: without a pipe mOut stays null, without a process mPid is -1,
    // and in both cases ReadPort gives 0.
    explicit ServerProcess(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries these actions out in the order they were added: the pipe's write end
        // becomes its standard output, then it drops the read end, which belongs to the test.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The pointers refer to the strings in args, a by-value parameter that lives until the
        // constructor returns and so outlasts the spawn call.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The argument array has no count; the null pointer is what ends it.
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end. While it is open, fgets would never
        // see the end of the output, and ReadPort would hang on a server that exited without
        // printing a port.
        close(fds[1]);
        mOut = fdopen(fds[0], "r");
    }
    ~ServerProcess()
    {
        // The test for a positive id matters, since kill with -1 would signal every process the
        // user may signal. Waiting after the signal reaps the child, so the server has ended
        // before the next one starts.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut)
            fclose(mOut);
    }
    // The first number on the server's output (its port); 0 when none came.
    uint16_t ReadPort()
    {
        char line[512];
        while (mOut && fgets(line, sizeof line, mOut)) {
            std::string text(line);
            size_t at = text.find("port ");
            std::string digits = at != std::string::npos ? text.substr(at + 5) : text;
            int port = std::atoi(digits.c_str());
            if (port > 0)
                return uint16_t(port);
        }
        return 0;
    }

private:
    pid_t mPid = -1;
    FILE* mOut = nullptr;
};

// One scripted answer. The test tables fill it by position, as in {{"abc"}, 0.02, {}, true}, so
// the order of the fields must stay as it is.
struct Reply
{
    std::vector<std::string> pieces = {}; // raw bytes
    // Goes into the script as it stands, next to the pieces. Tests that need the pieces to arrive
    // apart give a small value such as 0.02.
    double delay = 0;
    // Written to the script only when it is not empty; the tables use it for headers and bodies
    // that must run into a limit of the session.
    std::string endless = {};
    bool keepOpen = false; // the server holds the connection (10 s) after the reply
};

// The scripted server of tests/data/network: one reply per connection.
class ScriptServer
{
public:
    // Writes the script, starts the server and waits for its port, so a session can connect as
    // soon as the constructor returns. One reply with the piece "ab" makes {"capture":
    // "<folder>/request", "replies": [{"delay": 0.000000, "pieces": ["6162"]}]}. With tls set,
    // cert.pem and key.pem must already be in the folder.
    ScriptServer(const TempFolder& folder, const std::vector<Reply>& replies, bool tls = false)
    {
        std::string json = "{\"capture\": \"" + (folder / "request").string() + "\", ";
        if (tls)
            json += "\"tls\": {\"cert\": \"" + (folder / "cert.pem").string() + "\", \"key\": \"" +
                    (folder / "key.pem").string() + "\"}, ";
        json += "\"replies\": [";
        for (size_t i = 0; i < replies.size(); ++i) {
            json += i ? ", {" : "{";
            json += "\"delay\": " + std::to_string(replies[i].delay) + ", \"pieces\": [";
            // Hex digits need no escaping in JSON, so a piece may hold quotes, line breaks and
            // null bytes.
            for (size_t k = 0; k < replies[i].pieces.size(); ++k)
                json += (k ? ", \"" : "\"") + Hex(replies[i].pieces[k]) + "\"";
            json += "]";
            if (!replies[i].endless.empty())
                json += ", \"endless\": \"" + Hex(replies[i].endless) + "\"";
            if (replies[i].keepOpen)
                json += ", \"keep_open\": true";
            json += "}";
        }
        json += "]}";
        // The script has to be complete on disk before the process starts, because its path is all
        // the server is given.
        WriteFile(folder / "script.json", json);
        mProcess = std::make_unique<ServerProcess>(std::vector<std::string>{
            "python3", std::string(VELMORA_TEST_DATA) + "/network/http_script_server.py",
            (folder / "script.json").string()});
        // Stays 0 when the server printed no port; a session then has nothing to connect to and
        // the test fails.
        port = mProcess->ReadPort();
        mCapture = folder / "request.0";
    }
    // Reads the file anew on each call, so ask only after the exchange has ended. Before the
    // server has written it the result is empty.
    std::string Request() const { return ReadFile(mCapture); }
    uint16_t port = 0;

private:
    // Held by pointer because the process may start only after the script is written, in the
    // constructor's body. Destroying the ScriptServer stops the process.
    std::unique_ptr<ServerProcess> mProcess;
    std::filesystem::path mCapture;
};

// A session and what its hooks saw.
struct Download
{
    CHTTPSession session;
    // The value -1 in complete means that the done hook was never called, which sets it apart from
    // a call that reported 0.
    int32_t fails = 0, aborts = 0, headers = 0, done = 0, complete = -1;
    std::vector<int32_t> progress;

    Download()
    {
        // The hooks capture nothing; they find their Download again by turning this number back
        // into a pointer.
        int64_t self = MessageArg(this);
        session.mFailUser = session.mAbortUser = session.mHeadersUser = session.mDownloadDoneUser = self;
        session.mProgressUser = self;
        // Each hook only records and returns kNoErr, so an exchange that fails does so for the
        // session's own reasons and not because a hook refused.
        session.mFailProc = [](CHTTPSession*, int64_t user) -> error {
            MessageArgPointer<Download>(user)->fails++;
            return kNoErr;
        };
        session.mAbortProc = [](CHTTPSession*, int64_t user) -> error {
            MessageArgPointer<Download>(user)->aborts++;
            return kNoErr;
        };
        session.mHeadersProc = [](fCArray<fCString>&, fCArray<fCString>&, int64_t user) -> error {
            MessageArgPointer<Download>(user)->headers++;
            return kNoErr;
        };
        session.mProgressProc = [](CHTTPSession*, int32_t permille, int64_t user) -> error {
            MessageArgPointer<Download>(user)->progress.push_back(permille);
            return kNoErr;
        };
        session.mDownloadDoneProc = [](CHTTPSession*, const fCString&, const fCString&, int32_t complete,
                                       uint64_t, int64_t user) -> error {
            auto* d = MessageArgPointer<Download>(user);
            d->done++;
            d->complete = complete;
            return kNoErr;
        };
    }

    // Runs the exchange until the server closed or it failed (at most seconds).
    bool Run(uint16_t port, const fCString& path, const std::filesystem::path& folder = {},
             const char16_t* fileName = u"", uint64_t rangeStart = 0, double seconds = 30)
    {
        fCString address = fCString(u"127.0.0.1:") + fCString(int32_t(port));
        fCString folderText(folder.u16string().c_str());
        // With an empty folder and file name, the defaults, the body is collected in memory and
        // Memory() returns it; with both given it goes to that file.
        if (session.Start(1, address, path, folderText, fileName, rangeStart) != kNoErr)
            return false;
        // True says only that the session reached one of the three end states, a failure included,
        // so callers check GetState next. False means that Start refused or the time ran out.
        return NetworkTest::PumpUntil(
            [&] {
                int32_t s = session.GetState();
                return s == kTCPClosed || s == kTCPFailed || s == kTCPAborted;
            },
            [&] { session.Poll(); }, seconds);
    }
    // Takes the length from the block and not from a terminator, so bodies with null bytes compare
    // whole.
    std::string Memory()
    {
        return std::string(reinterpret_cast<const char*>(session.mBodyMemory.GetData()),
                           size_t(session.mBodyMemory.GetSize()));
    }
};

// Turns the generated bytes into a string, so they compare directly with ReadFile and Memory and
// can be cut with substr.
std::string Pattern(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes = PatternBytes(n, seed);
    return std::string(bytes.begin(), bytes.end());
}

// Encodes a body as a well-formed chunked reply: Chunked("hello", 2) has the chunks "2\r\nhe\r\n",
// "2\r\nll\r\n" and "1\r\no\r\n", then "0\r\n\r\n". The chunk size must be above zero or the loop
// would not advance. Some tests replace everything before "Transfer-Encoding" with their own
// status line and headers, so that field has to stay the last one.
std::string Chunked(const std::string& body, size_t chunk)
{
    std::string text = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[16];
    for (size_t at = 0; at < body.size(); at += chunk) {
        // The last chunk takes what is left. Sizes are written in hex: 200000 bytes in chunks of
        // 65536 give "10000" three times and then "d40" for the remaining 3392.
        size_t n = std::min(chunk, body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        text += size + body.substr(at, n) + "\r\n";
    }
    return text + "0\r\n\r\n";
}

// ---- the request ----------------------------------------------------------------------

TEST(HTTPRequest, BytesFollowTheTable)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* version;
        // Zero means the whole resource and puts no Range line in the request; another value asks
        // for everything from that byte on.
        uint64_t range;
        const char* expected;
    };
    // The rows fix the order of the lines and the blank line at the end. An empty path still
    // leaves its two spaces after GET, and 5000000000, which does not fit in 32 bits, must be
    // printed in full.
    const Case cases[] = {
        {u"/a.txt", u"1.1", 0,
         "GET /a.txt HTTP/1.1\r\nHost: server\r\nUser-Agent: Fennik HTTP\r\nConnection: close\r\n"
         "Accept-Encoding:\r\n\r\n"},
        {u"", u"1.1", 0,
         "GET  HTTP/1.1\r\nHost: server\r\nUser-Agent: Fennik HTTP\r\nConnection: "
         "close\r\nAccept-Encoding:\r\n\r\n"},
        {u"/", u"1.0", 0,
         "GET / HTTP/1.0\r\nHost: server\r\nUser-Agent: Fennik HTTP\r\nConnection: "
         "close\r\nAccept-Encoding:\r\n\r\n"},
        {u"/f", u"1.1", 1000,
         "GET /f HTTP/1.1\r\nHost: server\r\nUser-Agent: Fennik HTTP\r\nConnection: "
         "close\r\nAccept-Encoding:\r\n"
         "Range: bytes=1000-\r\n\r\n"},
        {u"/big", u"1.1", 5000000000ull,
         "GET /big HTTP/1.1\r\nHost: server\r\nUser-Agent: Fennik HTTP\r\nConnection: "
         "close\r\nAccept-Encoding:\r\n"
         "Range: bytes=5000000000-\r\n\r\n"},
    };
    for (const Case& c : cases) {
        CHTTPSession session;
        // Set by hand here because Start, which otherwise supplies the host, is not called.
        session.mHost = u"server";
        session.mVersion = c.version;
        ASSERT_EQ(session.BuildRequest(c.path, u"", u"", c.range), kNoErr);
        // Compares by the block's own count, so a byte too many at the end would show as well.
        EXPECT_EQ(std::string(session.mSendBlock.data, session.mSendBlock.count), c.expected);
    }
}

TEST(HTTPRequest, LongPathsGoWholeAndLineBreaksAreRefused)
{
    CHTTPSession session;
    session.mHost = u"h";
    fCString path(u"/");
    // Makes a path of 6001 characters, the slash included, long enough to show a fixed-size line
    // buffer.
    for (int i = 0; i < 6000; ++i)
        path += u"x";
    ASSERT_EQ(session.BuildRequest(path, u"", u"", 0), kNoErr);
    std::string sent(session.mSendBlock.data, session.mSendBlock.count);
    // Four characters for "GET ", 6001 for the path and one for the space after it: a path cut
    // anywhere would change this prefix.
    EXPECT_EQ(sent.substr(0, 4 + 6001 + 1), "GET " + std::string("/") + std::string(6000, 'x') + " ");
    EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n");

    // A CR or LF alone is enough for refusal, since either could end the request line and begin a
    // header of the path's making. The refused call must also leave the block of the last good
    // request as it was.
    for (const char16_t* bad : {u"/a\rb", u"/a\nHost: evil"}) {
        EXPECT_EQ(session.BuildRequest(bad, u"", u"", 0), kErrBadParam);
        EXPECT_EQ(std::string(session.mSendBlock.data, session.mSendBlock.count), sent);
    }
    // Headers added by the hook are held to the same rule: the line break in this value would
    // otherwise start a second header.
    session.mRequestHeadersProc = [](fCArray<fCString>& names, fCArray<fCString>& values, int64_t) -> error {
        names.Add(u"X-Note:");
        values.Add(u"a\r\nInjected: 1");
        return kNoErr;
    };
    EXPECT_EQ(session.BuildRequest(u"/", u"", u"", 0), kErrBadParam);
}

TEST(HTTPRequest, LocalFileNamesStayInTheirFolder)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* local;
    };
    // Separators and characters that file systems reserve become underscores, one for one. "." and
    // ".." name folders and so give an empty name, while "../x" keeps its dots, because without
    // the slash they lead nowhere.
    const Case cases[] = {
        {u"a/b:c?.txt", u"a_b_c_.txt"}, {u"..", u""}, {u".", u""}, {u"", u""}, {u"../x", u".._x"}};
    for (const Case& c : cases) {
        CHTTPSession session;
        session.SetDownloadFileName(c.name);
        EXPECT_EQ(session.mLocalFileName, fCString(c.local));
    }
}

// ---- replies from local servers ----------------------------------------------------------

using HTTPSession = NetworkTest;

TEST_F(HTTPSession, FilesFromAPlainServerArriveWholeInAFileAndInMemory)
{
    TempFolder served, downloads;
    // The large body goes to a file and the 1 MiB one to memory. Different seeds keep one from
    // passing for the other.
    const std::string big = Pattern(50 * 1000 * 1000, 5), small = Pattern(1 << 20, 6);
    WriteFile(served / "big.bin", big);
    WriteFile(served / "small.bin", small);
    // Port 0 lets the system pick a free one, which the server then prints. Without -u Python
    // would hold that line back in its buffer, since its output is a pipe, and ReadPort would wait
    // for it.
    ServerProcess server({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                          served.Path().string()});
    uint16_t port = server.ReadPort();
    ASSERT_NE(port, 0);

    Download file;
    ASSERT_TRUE(file.Run(port, u"/big.bin", downloads.Path(), u"big copy.bin", 0, 120));
    EXPECT_EQ(file.session.GetState(), kTCPClosed);
    EXPECT_EQ(file.done, 1);
    EXPECT_EQ(file.complete, 1);
    // Compares with == inside EXPECT_TRUE because EXPECT_EQ would print both 50 MB strings on a
    // mismatch.
    EXPECT_TRUE(ReadFile(downloads / "big copy.bin") == big);
    EXPECT_EQ(file.progress.back(), 1000);

    Download memory;
    ASSERT_TRUE(memory.Run(port, u"/small.bin"));
    EXPECT_TRUE(memory.Memory() == small);
    EXPECT_EQ(memory.session.mBodyBytes, small.size());

    // The server ignores ranges: the 200 reply replaces the partial file whole.
    WriteFile(downloads / "small.bin", small.substr(0, 500));
    Download resumed;
    // A trap: the hook belongs to resumed downloads, so any call of it here fails the test. The
    // request asks for bytes from 500 on, but the answer is a 200 with the whole body.
    resumed.session.mOpenFileProc = [](CHTTPSession*, const fCString&, const fCString&, uint64_t, fCStream**,
                                       int64_t) -> error {
        ADD_FAILURE() << "a 200 reply is no resumption";
        return kNoErr;
    };
    ASSERT_TRUE(resumed.Run(port, u"/small.bin", downloads.Path(), u"small.bin", 500));
    EXPECT_TRUE(ReadFile(downloads / "small.bin") == small);
}

TEST_F(HTTPSession, ChunkedBodiesGiveTheSameBytesWhateverTheChunks)
{
    TempFolder folder;
    const std::string body = Pattern(200000, 9);
    // With one data byte a chunk is six bytes long, as in "1\r\nx\r\n". Cuts every 7777 bytes, one
    // more than 1296 times 6, therefore fall one place further each time and reach each position
    // within a chunk. The size 65536 tests the opposite, chunks much longer than a piece.
    for (size_t chunk : {size_t(1), size_t(65536)}) {
        SCOPED_TRACE(chunk);
        std::string reply = Chunked(body, chunk);
        // Sent in cuts that split size lines and chunk ends.
        Reply r;
        for (size_t at = 0; at < reply.size(); at += 7777)
            r.pieces.push_back(reply.substr(at, 7777));
        // Each round has its own server, which overwrites the script of the round before; that
        // server has already been stopped by its destructor.
        ScriptServer server(folder, {r});
        Download d;
        ASSERT_TRUE(d.Run(server.port, u"/c"));
        EXPECT_EQ(d.session.GetState(), kTCPClosed);
        EXPECT_TRUE(d.Memory() == body);
        EXPECT_EQ(d.done, 1);
    }
    ScriptServer server(folder, {Reply{{Chunked("hello", 5)}}});
    Download d;
    ASSERT_TRUE(d.Run(server.port, u"/c"));
    EXPECT_EQ(d.Memory(), "hello");
    // Counts data bytes only, without size lines and chunk ends.
    EXPECT_EQ(d.session.mBodyBytes, 5u);
}

TEST_F(HTTPSession, RepliesAreReadAsTheTableSays)
{
    TempFolder folder;
    struct Case
    {
        const char* what;
        Reply reply;
        int32_t state;
        // Null means that the number of kept bytes is not fixed and goes unchecked, as where a
        // body without end is stopped by the memory cap.
        const char* body;
        // Together they tell where a reply was refused: with headers at 0 it failed before its
        // header was accepted, with 1 and a failure it broke off in the body. "closed early"
        // announces ten bytes and sends three, so it has 1 and 1 and keeps "abc".
        int32_t fails, headers;
    };
    // For rows that write their chunks by hand, since Chunked() makes only well-formed ones.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Some rows hold numbers that would pass if cut to 32 bits: the status 4294967496 is 2^32 +
    // 200, and the chunk size 100000000 in hex is 2^32, which would become 0 and look like the
    // last chunk. The size 80000000 is 2^31 and would turn negative in a signed 32-bit number.
    // Rows with "more" or other bytes after the body, on a connection kept open, show that the
    // session stops at the count and not at the close.
    const Case cases[] = {
        {"not found", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!"}}, kTCPAborted, "", 1, 0},
        {"no reason", {{"HTTP/1.0 200\r\ncontent-length: 4\r\n\r\nabcd"}}, kTCPClosed, "abcd", 0, 1},
        {"the design's status line",
         {{"HTTP 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         kTCPClosed,
         "ok",
         0,
         1},
        // A range and a length frame the body only where they count the same bytes,
        // and a range only where it runs forward within its total.
        {"a range and a length that agree",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/3\r\nContent-Length: 3\r\n\r\nxyz"}},
         kTCPClosed,
         "xyz",
         0,
         1},
        {"one range twice",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/3\r\ncontent-range: bytes=0-2/3\r\n\r\nxyz"}},
         kTCPClosed,
         "xyz",
         0,
         1},
        {"a length longer than its range",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 10\r\n\r\nabcdefghij"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a length shorter than its range",
         {{"HTTP/1.1 206 Partial\r\nContent-Length: 3\r\nContent-Range: bytes 0-4/5\r\n\r\nabcde"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a length shorter than its range of unknown total",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-9/*\r\nContent-Length: 5\r\n\r\nabcdefghij"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a length longer than its range of unknown total, before it",
         {{"HTTP/1.1 206 Partial\r\nContent-Length: 10\r\nContent-Range: bytes 0-4/*\r\n\r\nabcdefghij"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a range past its total",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-5/3\r\n\r\nabcdef"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a range that runs backwards",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-2/9\r\n\r\nabcd"}},
         kTCPAborted,
         "",
         1,
         0},
        {"two ranges that differ",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/3\r\nContent-Range: bytes 0-4/5\r\n\r\nabcde"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a range in another unit",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: items 0-2/3\r\nContent-Length: 3\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a range without numbers",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes a-c/3\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a 206 without a range",
         {{"HTTP/1.1 206 Partial\r\nContent-Length: 3\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a range without a total",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2\r\nContent-Length: 3\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        // An unknown total is none: the length frames the body, whatever the order.
        {"length after a range of unknown total",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/*\r\nContent-Length: 3\r\n\r\nxyz", "more"},
          0.02,
          {},
          true},
         kTCPClosed,
         "xyz",
         0,
         1},
        {"length before a range of unknown total",
         {{"HTTP/1.1 206 Partial\r\nContent-Length: 3\r\nContent-Range: bytes 0-2/*\r\n\r\nxyz", "more"},
          0.02,
          {},
          true},
         kTCPClosed,
         "xyz",
         0,
         1},
        {"a range of unknown total without a length",
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/*\r\n\r\nxy", "z"}, 0.02},
         kTCPClosed,
         "xyz",
         0,
         1},
        {"split header",
         {{"HTTP/1.1 20", "0 OK\r\nContent-Le", "ngth: 3\r", "\n\r", "\nabc"}, 0.02},
         kTCPClosed,
         "abc",
         0,
         1},
        {"bytes past the length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}},
         kTCPClosed,
         "abc",
         0,
         1},
        {"closed early", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}}, kTCPAborted, "abc", 1, 1},
        {"not http", {{"SMTP ready\r\n\r\n"}}, kTCPAborted, "", 1, 0},
        {"chunk size zz",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n"}},
         kTCPAborted,
         "",
         1,
         1},
        {"chunk size with the high bit",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n"}},
         kTCPAborted,
         "",
         1,
         1},
        {"endless header",
         {{"HTTP/1.1 200 OK\r\n"}, 0, std::string("X-Pad: ") + std::string(1000, 'a') + "\r\n"},
         kTCPAborted,
         "",
         1,
         0},
        // A length is 1 to 19 digits, nothing else; a status exactly three digits.
        {"length -1", {{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc"}}, kTCPAborted, "", 1, 0},
        {"length 1x", {{"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nabc"}}, kTCPAborted, "", 1, 0},
        {"length of 20 digits",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 00000000000000000003\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        {"length between spaces",
         {{"HTTP/1.1 200 OK\r\nContent-Length:  0000000000000000003 \r\n\r\nabcdef"}},
         kTCPClosed,
         "abc",
         0,
         1},
        {"status of ten digits",
         {{"HTTP/1.1 4294967496 OK\r\nContent-Length: 2\r\n\r\nok"}},
         kTCPAborted,
         "",
         1,
         0},
        {"status 0200", {{"HTTP/1.1 0200 OK\r\nContent-Length: 2\r\n\r\nok"}}, kTCPAborted, "", 1, 0},
        // Without a length or chunks the body runs until the server closes.
        {"no length", {{"HTTP/1.1 200 OK\r\n\r\nabc", "def"}, 0.02}, kTCPClosed, "abcdef", 0, 1},
        {"no length past the memory cap",
         {{"HTTP/1.1 200 OK\r\n\r\n"}, 0, std::string(65536, 'b')},
         kTCPAborted,
         nullptr,
         1,
         1},
        {"chunk data without its CR LF",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX3\r\nabc\r\n0\r\n\r\n"}},
         kTCPAborted,
         "hello",
         1,
         1},
        {"chunk data with CR and no LF",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\rX3\r\nabc\r\n0\r\n\r\n"}},
         kTCPAborted,
         "hello",
         1,
         1},
        // A whole reply ends the exchange though the server keeps the connection.
        {"chunked, kept open", {{Chunked("hello", 5)}, 0, {}, true}, kTCPClosed, "hello", 0, 1},
        {"chunked with a trailer, kept open",
         {{chunked + "5\r\nhello\r\n0\r\nX-Sum: 1\r\nX-Note: a\r\n\r\n", "bytes after the reply"},
          0.02,
          {},
          true},
         kTCPClosed,
         "hello",
         0,
         1},
        {"length, kept open",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"}, 0, {}, true},
         kTCPClosed,
         "abc",
         0,
         1},
        // Lengths that differ are refused; the same length twice or in a list is one.
        {"two lengths that differ",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde"}},
         kTCPAborted,
         "",
         1,
         0},
        {"one length twice",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabcdef"}},
         kTCPClosed,
         "abc",
         0,
         1},
        {"a list of one length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3 ,3\r\n\r\nabcdef"}},
         kTCPClosed,
         "abc",
         0,
         1},
        {"a list of two lengths",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3, 5\r\n\r\nabcde"}},
         kTCPAborted,
         "",
         1,
         0},
        {"a list with an empty element",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3,\r\n\r\nabc"}},
         kTCPAborted,
         "",
         1,
         0},
        // Beside chunks a length (here the encoded size) says nothing: data bytes count.
        {"chunks with a length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 15\r\nTransfer-Encoding: "
           "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}},
         kTCPClosed,
         "hello",
         0,
         1},
        {"chunks cut short", {{chunked + "5\r\nhello\r\n9\r\nwor"}}, kTCPAborted, "hellowor", 1, 1},
        // Leading zeros carry no value; the digits after them are still bounded.
        {"chunk sizes with leading zeros",
         {{chunked + "000000005\r\nhello\r\n00000000000000003;x=1\r\nabc\r\n0000\r\n\r\n"}, 0, {}, true},
         kTCPClosed,
         "helloabc",
         0,
         1},
        {"nine significant digits after zeros",
         {{chunked + "0000100000000\r\nhello\r\n0\r\n\r\n"}},
         kTCPAborted,
         "",
         1,
         1},
        {"a size with the high bit after zeros",
         {{chunked + "0080000000\r\nhello\r\n0\r\n\r\n"}},
         kTCPAborted,
         "",
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each row, with a script of one reply, so a row that goes wrong cannot
        // shift the answers of those after it.
        ScriptServer server(folder, {c.reply});
        Download d;
        // Well before a kept connection closes.
        ASSERT_TRUE(d.Run(server.port, u"/x", {}, u"", 0, 8));
        EXPECT_EQ(d.session.GetState(), c.state);
        if (c.body) {
            EXPECT_EQ(d.Memory(), c.body);
            EXPECT_EQ(d.session.mBodyBytes, std::strlen(c.body));
        }
        EXPECT_EQ(d.fails, c.fails);
        EXPECT_EQ(d.headers, c.headers);
        // The done hook belongs to success alone: a closed exchange calls it once, an aborted one
        // not at all, which leaves complete at its initial -1.
        EXPECT_EQ(d.done, c.state == kTCPClosed ? 1 : 0);
        EXPECT_EQ(d.complete, c.state == kTCPClosed ? 1 : -1);
        // Bounds what a header without end can pile up: the limit may be noticed only after one
        // more read has been added, hence the sum.
        EXPECT_LE(d.session.mReceiveBuffer.GetSize(),
                  int64_t(CHTTPSession::kHeaderLimit + CHTTPSession::kReadSize));
        // Holds for all rows but matters for the endless body, which has no length to refuse it by
        // and must be stopped by the cap.
        EXPECT_LE(uint64_t(d.session.mBodyMemory.GetSize()), CHTTPSession::kDefaultMemoryLimit);
    }
}

// Every way a body ends (a length, chunks, the close) for 200 and for a 206 of
// "bytes 0-4/10", on a connection the server closes or keeps open, with a body of
// the counted five bytes, of three and of seven. A count (a length or a range) ends
// the body when reached, bytes past it are not part of it; chunks must add up to a
// range's count; the close ends what nothing counts. Complete means every counted
// byte came.
TEST_F(HTTPSession, EveryBodyEndsWhereItsFramingSays)
{
    TempFolder folder;
    // The values index framingNames, so both lists must keep the same order.
    enum Framing
    {
        kLength,
        kChunks,
        kClose
    };
    const char* framingNames[] = {"length", "chunks", "close"};
    struct Case
    {
        std::string what;
        Framing framing;
        int32_t status;
        std::string body;
    };
    std::vector<Case> cases;
    std::vector<Reply> replies;
    // The loops give 3 * 2 * 2 * 3 = 36 combinations. Six are skipped below, all on connections
    // kept open: three bodies that only the close could end, and "abc" wherever five bytes are
    // counted without chunks. That leaves 30 cases.
    for (Framing framing : {kLength, kChunks, kClose}) {
        for (int32_t status : {200, 206}) {
            for (bool keepOpen : {false, true}) {
                for (const char* body : {"abcde", "abc", "abcdefg"}) {
                    // A 206 is counted even without a length, because its range 0-4 stands for
                    // five bytes.
                    bool counted = framing == kLength || status == 206;
                    // What only the close ends, or a count not yet reached, waits for
                    // a server that keeps the connection: nothing of ours to end.
                    if (keepOpen && framing != kChunks && (!counted || std::strlen(body) < 5))
                        continue;
                    std::string header = status == 200 ? "HTTP/1.1 200 OK\r\n"
                                                       : "HTTP/1.1 206 Partial Content\r\n"
                                                         "Content-Range: bytes 0-4/10\r\n";
                    std::string reply;
                    if (framing == kChunks) {
                        reply = Chunked(body, 2);
                        // Swaps the status line that Chunked() wrote for the case's own and keeps
                        // everything from "Transfer-Encoding" on, the chunks included.
                        reply.replace(0, reply.find("Transfer-Encoding"), header);
                    } else {
                        // The length stays at 5 whatever the body holds, which is what makes "abc"
                        // too short and "abcdefg" too long.
                        reply = header + (framing == kLength ? "Content-Length: 5\r\n" : "") + "\r\n" + body;
                    }
                    cases.push_back({std::string(framingNames[framing]) + " " + std::to_string(status) +
                                         (keepOpen ? " kept open, " : " closed, ") + body,
                                     framing, status, body});
                    // Must stay paired with the line above it: the server hands out replies in the
                    // order of the connections, so case and reply need the same index.
                    replies.push_back(Reply{{reply}, 0, {}, keepOpen});
                }
            }
        }
    }
    // One server answers the cases' connections in turn.
    ScriptServer server(folder, replies);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool counted = c.framing == kLength || c.status == 206;
        // Chunks carry their own end, so three or seven bytes form a whole chunked body that
        // contradicts the five of the range. That is an error even when there are too many,
        // whereas without chunks the surplus is just left unread.
        bool refused = c.framing == kChunks && c.status == 206 && c.body.size() != 5;
        // The server closed before the counted five bytes had come.
        bool cut = counted && c.framing != kChunks && c.body.size() < 5;
        // What should remain of the body: for "abcdefg" that is "abcde" under a length or a plain
        // range, and all seven bytes where nothing counts them.
        std::string kept = counted && c.framing != kChunks ? c.body.substr(0, 5) : c.body;
        Download d;
        // One that does not end is let go; the server then takes the next case.
        if (!d.Run(server.port, u"/x", {}, u"", 0, 4)) {
            ADD_FAILURE() << "did not end";
            continue;
        }
        EXPECT_EQ(d.session.GetState(), refused || cut ? kTCPAborted : kTCPClosed);
        EXPECT_EQ(d.fails, refused || cut ? 1 : 0);
        EXPECT_EQ(d.done, refused || cut ? 0 : 1);
        // How much of a refused body was stored before the contradiction showed is left open.
        if (refused)
            continue;
        EXPECT_EQ(d.Memory(), kept);
        EXPECT_EQ(d.session.mBodyBytes, kept.size());
        // The bytes that came before the cut are kept and checked above, but the values below hold
        // only for a body that ended well.
        if (cut)
            continue;
        EXPECT_EQ(d.complete, 1);
        // For "bytes 0-4/10" the expected length is the total, 10, although the reply carries five
        // bytes. Chunks or the close alone announce nothing, which leaves 0.
        EXPECT_EQ(d.session.mExpectedLength, c.status == 206 ? 10u : counted ? 5u : 0u);
        // A range that arrived in full ends at 1000 permille even though it is half of its total.
        // Where no length is known, either no progress was reported or it stayed at 0.
        EXPECT_EQ(d.progress.empty() ? 0 : d.progress.back(), counted ? 1000 : 0);
    }
}

// However an exchange fails, it ends in a failed state with FailProc called exactly
// once (the session polled on well after the end), and DownloadDoneProc never.
TEST_F(HTTPSession, EveryFailedEndingCallsFailProcOnce)
{
    TempFolder folder;
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* what;
        const char16_t* address; // else the scripted server's
        Reply reply;
        int32_t state;
    };
    // Two kinds of ending: exchanges that never got a whole header, through the name, the
    // connection or an early close, end as kTCPFailed, and those that break off after one end as
    // kTCPAborted. The range 5-9/10 is well formed in itself but does not fit a request that began
    // at byte 0.
    const Case cases[] = {
        {"no address for the name", u"1.2.3.300:80", {}, kTCPFailed},
        {"connection refused", u"127.0.0.1:1", {}, kTCPFailed},
        {"closed before a reply", nullptr, {{}}, kTCPFailed},
        {"closed within the header", nullptr, {{"HTTP/1.1 200 OK\r\nContent-Le"}}, kTCPFailed},
        {"status refused", nullptr, {{"HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno"}}, kTCPAborted},
        {"framing refused",
         nullptr,
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 10\r\n\r\nabcdefghij"}},
         kTCPAborted},
        {"a range placed past the body's start",
         nullptr,
         {{"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\nfghij"}},
         kTCPAborted},
        {"closed within a length",
         nullptr,
         {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"}},
         kTCPAborted},
        {"closed within a chunk size line", nullptr, {{chunked + "5\r\nhello\r\n1"}}, kTCPAborted},
        {"closed within a chunk", nullptr, {{chunked + "5\r\nhel"}}, kTCPAborted},
        {"closed before a chunk's line end", nullptr, {{chunked + "5\r\nhello\r"}}, kTCPAborted},
        {"closed between chunks", nullptr, {{chunked + "5\r\nhello\r\n"}}, kTCPAborted},
        {"a bad chunk", nullptr, {{chunked + "5\r\nhelloXX"}}, kTCPAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays null for rows with an address of their own. It is declared outside the if so that
        // the server lives on through the polling below.
        std::unique_ptr<ScriptServer> server;
        fCString address(c.address ? c.address : u"");
        if (!c.address) {
            server = std::make_unique<ScriptServer>(folder, std::vector<Reply>{c.reply});
            address = fCString(u"127.0.0.1:") + fCString(int32_t(server->port));
        }
        Download d;
        // Must succeed even for the name that has no address: such failures come later, while
        // polling, and reach the caller through the hook and the state.
        ASSERT_EQ(d.session.Start(1, address, u"/x", u"", u"", 0), kNoErr);
        ASSERT_TRUE(PumpUntil(
            [&] {
                int32_t s = d.session.GetState();
                return s == kTCPClosed || s == kTCPFailed || s == kTCPAborted;
            },
            [&] { d.session.Poll(); }, 8));
        // Further polls after the end would bring out a second call of the hook, which the count
        // of 1 then catches.
        PumpFor(0.3, [&] { d.session.Poll(); });
        EXPECT_EQ(d.session.GetState(), c.state);
        EXPECT_TRUE(d.session.mFinished);
        EXPECT_EQ(d.fails, 1);
        EXPECT_EQ(d.done, 0);
    }
}

TEST_F(HTTPSession, ProgressCountsPermilleOfTheAnnouncedLength)
{
    TempFolder folder;
    // The header travels as a piece of its own, and the delay keeps the three body pieces apart;
    // arriving together they would give fewer progress values than the three expected.
    Reply r{{"HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n", std::string(1000, 'a'),
             std::string(1000, 'b'), std::string(1000, 'c')},
            0.05};
    ScriptServer server(folder, {r});
    Download d;
    ASSERT_TRUE(d.Run(server.port, u"/p"));
    // The fraction is dropped and not rounded: 2000 * 1000 / 3000 is 666.67 and is reported as
    // 666. The header alone reports nothing.
    EXPECT_EQ(d.progress, (std::vector<int32_t>{333, 666, 1000}));
}

TEST_F(HTTPSession, AFailedDownloadLeavesNoFileAndCallsHeadersProcNever)
{
    TempFolder folder, downloads;
    // The 404 is refused on its status, so the headers hook stays silent and nothing may be left
    // under the file's name.
    ScriptServer server(folder, {Reply{{"HTTP/1.1 404 Not Found\r\n\r\n"}}});
    Download d;
    ASSERT_TRUE(d.Run(server.port, u"/missing", downloads.Path(), u"missing.bin"));
    EXPECT_EQ(d.session.GetState(), kTCPAborted);
    EXPECT_EQ(d.fails, 1);
    EXPECT_EQ(d.headers, 0);
    EXPECT_FALSE(std::filesystem::exists(downloads / "missing.bin"));
}

TEST_F(HTTPSession, AResumedDownloadCompletesAtTheWholeLength)
{
    TempFolder folder, downloads;
    const std::string whole = Pattern(2000, 4);
    WriteFile(downloads / "part.bin", whole.substr(0, 500));
    struct Case
    {
        // Pasted after "bytes ", so a row can bring along a further header line, as the third does
        // with its Content-Length.
        const char* range;
        bool chunked, keepOpen;
        int32_t state;
        size_t length;
    };
    // Without a total the length counts from the partial file's end; chunks, and a
    // server that keeps the connection, end at the range's last byte just the same.
    for (Case c : {Case{"500-1999/2000", false, false, kTCPClosed, 2000},
                   Case{"400-1999/2000", false, false, kTCPAborted, 500},
                   Case{"500-1999/*\r\nContent-Length: 1500", false, false, kTCPClosed, 2000},
                   Case{"500-1999/2000", false, true, kTCPClosed, 2000},
                   Case{"500-1999/2000", true, true, kTCPClosed, 2000}}) {
        SCOPED_TRACE(std::string(c.range) + (c.chunked ? " chunked" : "") + (c.keepOpen ? " kept open" : ""));
        // Restores the partial file, since a successful row before has filled it up to 2000 bytes.
        WriteFile(downloads / "part.bin", whole.substr(0, 500));
        std::string header =
            std::string("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes ") + c.range + "\r\n";
        std::string reply = header + "\r\n" + whole.substr(500);
        if (c.chunked) {
            // The 1500 remaining bytes go out in chunks of 700, 700 and 100.
            reply = Chunked(whole.substr(500), 700);
            reply.replace(0, reply.find("Transfer-Encoding"), header);
        }
        ScriptServer server(folder, {Reply{{reply}, 0, {}, c.keepOpen}});
        Download d;
        d.session.mOpenFileUser = MessageArg(&downloads);
        // Opens the file that is already there and does not create a new one, which would lose the
        // first 500 bytes. On an error the stream is deleted here, as nobody else has seen it; on
        // success it is handed over through the out parameter and not touched again.
        d.session.mOpenFileProc = [](CHTTPSession*, const fCString& folderText, const fCString& name,
                                     uint64_t, fCStream** file, int64_t) -> error {
            auto* f = new fCFile;
            fCFPath path(folderText + u"/" + name, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
            if (error result = f->Open(path, fCFile::kReadWrite)) {
                delete f;
                return result;
            }
            // New bytes must go behind the old ones; written from the start they would overwrite
            // the partial file.
            f->FastForward();
            *file = f;
            return kNoErr;
        };
        // Four seconds are fewer than the ten a kept connection stays open, so those rows pass
        // only if the session ends by itself at the range's last byte.
        ASSERT_TRUE(d.Run(server.port, u"/part.bin", downloads.Path(), u"part.bin", 500, 4));
        EXPECT_EQ(d.session.GetState(), c.state);
        EXPECT_EQ(d.complete, c.state == kTCPClosed ? 1 : -1);
        // Checks the old part and the new together, so a gap, an overlap or a changed beginning
        // would show.
        EXPECT_TRUE(ReadFile(downloads / "part.bin") == whole.substr(0, c.length));
        EXPECT_NE(server.Request().find("Range: bytes=500-\r\n"), std::string::npos);
    }
}

TEST_F(HTTPSession, StartSendsTheHostTextAndUsesItsPort)
{
    TempFolder folder;
    ScriptServer server(folder, {Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz"}}});
    Download d;
    // Calls Start directly because Run always connects by number, and the point here is a name.
    ASSERT_EQ(
        d.session.Start(1, fCString(u"localhost:") + fCString(int32_t(server.port)), u"/q", u"", u"", 0),
        kNoErr);
    ASSERT_TRUE(PumpUntil([&] { return d.session.GetState() == kTCPClosed; }, [&] { d.session.Poll(); }));
    // The Host line carries the name as given but not the port. Both lines have 17 characters with
    // their CR LF, which makes the 34.
    EXPECT_EQ(server.Request().substr(0, 34), "GET /q HTTP/1.1\r\nHost: localhost\r\n");

    // Without a port: 80 on the loopback address, where nothing listens here.
    CHTTPSession plain;
    ASSERT_EQ(plain.Start(1, u"127.0.0.1", u"/", u"", u"", 0), kNoErr);
    // Read straight after Start, without a poll: port and host are taken from the address text
    // before any connection is made.
    EXPECT_EQ(plain.GetRemotePort(), 80);
    EXPECT_EQ(plain.mHost, fCString(u"127.0.0.1"));
}

TEST_F(HTTPSession, ATLSConnectFailsOnACertificateTheSystemDoesNotTrust)
{
    TempFolder folder;
    // Makes a self-signed certificate under the two file names ScriptServer puts into its script
    // when tls is set. No authority the system knows has signed it, which is the reason the
    // connect has to fail.
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                          (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
                          "' >/dev/null 2>&1";
    // Skips where the tool is missing, as the test could then say nothing about the session.
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl could not make a certificate";
    const Reply ok{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    ScriptServer server(folder, {ok}, true);
    Download d;
    // Has to come before Run, which starts the connection.
    d.session.SetUseTLS(1);
    ASSERT_TRUE(d.Run(server.port, u"/secret"));
    EXPECT_EQ(d.session.GetState(), kTCPFailed);
    EXPECT_EQ(d.fails, 1);
    EXPECT_EQ(d.Memory(), "");
    // A refused connection ends in kTCPFailed too; only this result shows that it was the TLS step
    // that failed.
    EXPECT_EQ(d.session.GetLastResult(), platform::kTcpTlsFailed);
}

} // namespace
