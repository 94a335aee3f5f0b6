/*
 * Tests the answering side of CHTTPSession at two levels. The first group feeds request bytes
 * straight into a session through Responder and reads the reply out of mSendBlock, with no
 * connection. The second group runs FolderServer on a loopback port and fetches from it with curl,
 * then with a client CHTTPSession. Callbacks find their owner through an integer user value that
 * holds its address, so the owner has to stay in place while the session lives. The loopback tests
 * poll the server from the same loop that waits for the result, so a blocking wait there would
 * stall the exchange.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Network/CHTTPSession.h"
#include "tests/Fennik/Network/NetTestSupport.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that can't be opened reads as an empty string. The curl test relies on this for
    // refused requests, which may leave no body file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are there for the next reader.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pattern(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes = PatternBytes(n, seed);
    return std::string(bytes.begin(), bytes.end());
}

std::string SendText(const CHTTPSession& session)
{
    // Copies by count, so zero bytes in a binary body survive, and the copy stays valid after the
    // block is resized for the next piece.
    return std::string(session.mSendBlock.data, session.mSendBlock.count);
}

// Serves the files of one folder: the owner of a listening session and of the
// sessions it accepts, polled together.
class FolderServer
{
public:
    explicit FolderServer(std::filesystem::path root) : mRoot(std::move(root))
    {
        // The accepted session is adopted here: mSessions owns it through a unique_ptr until Poll
        // erases it.
        mListener.mIncomingProc = [](CHTTPSession* listening, CHTTPSession* accepted) -> error {
            MessageArgPointer<FolderServer>(listening->mResourceUser)->mSessions.emplace_back(accepted);
            return kNoErr;
        };
        mListener.mResourceUser = MessageArg(this);
        mListener.mResourceProc = [](const fCString& name, int64_t user, CHTTPSession*, fCStream** stream,
                                     int32_t*, int32_t* refuse, fCString&) -> error {
            auto* server = MessageArgPointer<FolderServer>(user);
            // Recorded before the file is opened, so a name that turns out to be missing still
            // counts in names.
            server->names.push_back(name);
            auto* file = new fCFile;
            fCString path(server->mRoot.u16string().c_str());
            path += u"/";
            path += name;
            // On success the open file is handed out through stream and not deleted here. On
            // failure it was never handed out, so it is deleted at once.
            if (file->Open(fCFPath(path, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC), fCFile::kRead) !=
                kNoErr) {
                delete file;
                *refuse = 1;
                // A refusal travels in refuse, not in the return value. Curl then sees a closed
                // connection without a reply, exit code 52.
                return kNoErr;
            }
            *stream = file;
            return kNoErr;
        };
        EXPECT_EQ(mListener.Open(0), kNoErr);
        // Port 0 lets the system pick a free port, so the real number can be read only after
        // binding.
        EXPECT_EQ(mListener.Bind(0, kLoopback), 0);
        mListener.SetListening();
        port = mListener.GetLocalPort();
    }

    // One turn: the listener, then every accepted session; ended ones are deleted.
    void Poll()
    {
        // The listener is polled outside the loop over mSessions because accepting appends to that
        // vector, which could invalidate the loop's iterators.
        mListener.Poll();
        for (auto& session : mSessions)
            session->Poll();
        // Both conditions must hold: a session that is finished but not yet in kTCPFailed is kept
        // and polled again. Erasing comes after the loop, so no session is deleted while it is
        // being walked.
        std::erase_if(mSessions, [](const std::unique_ptr<CHTTPSession>& s) {
            return s->mFinished && s->GetState() == kTCPFailed;
        });
    }
    size_t OpenSessions() const { return mSessions.size(); }

    uint16_t port = 0;
    std::vector<fCString> names;

private:
    std::filesystem::path mRoot;
    CHTTPSession mListener;
    std::vector<std::unique_ptr<CHTTPSession>> mSessions;
};

// Runs curl against the server while polling it; curl's exit code (-1: it did not end).
int RunCurl(FolderServer& server, std::vector<std::string> args)
{
    // With --path-as-is curl sends dot segments as given, so the climbing requests reach the
    // server's own name check. After 10 seconds curl gives up by itself.
    std::vector<std::string> all = {"curl", "-s", "--path-as-is", "--max-time", "10"};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so all must not grow or change once this loop has run.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A nonzero result means no child was started, so there is nothing to wait for.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // WNOHANG makes waitpid return 0 while curl runs and its pid once it has ended, which also
    // reaps it. Between the checks the server is polled, without which curl would get no answer.
    bool ended = NetworkTest::PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                        [&] { server.Poll(); }, 15);
    if (!ended) {
        // SIGKILL can't be caught, so the blocking waitpid that follows is sure to end, and no
        // zombie process stays behind.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A curl ended by a signal has no exit code and also counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- requests without a connection ---------------------------------------------------------

TEST(HTTPResponder, EscapesAreDecodedOnce)
{
    struct Case
    {
        const char16_t* in;
        const char16_t* out;
        error result;
    };
    // Decoding makes a single pass: in %2541 the %25 becomes a percent sign and the 41 after it is
    // left alone, giving %41 and not A. Incomplete or non-hex escapes stay as they are without an
    // error. An encoded zero byte is an error, and the text then keeps its old value.
    const Case cases[] = {
        {u"index%20page.html", u"index page.html", kNoErr},
        {u"%2541", u"%41", kNoErr},
        {u"%41%42c", u"ABc", kNoErr},
        {u"100%", u"100%", kNoErr},
        {u"%4", u"%4", kNoErr},
        {u"%zz%2", u"%zz%2", kNoErr},
        {u"%2e%2E/x", u"../x", kNoErr},
        {u"a%00b", u"a%00b", kErrBadParam},
    };
    for (const Case& c : cases) {
        fCString text(c.in);
        EXPECT_EQ(CHTTPSession::DecodeEscapes(text), c.result);
        EXPECT_EQ(text, fCString(c.out));
    }
}

TEST(HTTPResponder, TextNamesAndSafeNames)
{
    // The last extension decides, in upper or lower case: x.y.txt is text, a.txt.gz is not. The
    // empty name counts as text, which is why GET / is answered with text/html.
    for (const char16_t* name : {u"", u"a.html", u"b.HTM", u"c.TxT", u"x.y.txt"})
        EXPECT_TRUE(CHTTPSession::IsTextFileName(name));
    for (const char16_t* name : {u"data.bin", u"readme", u"file.", u"html", u"a.txt.gz"})
        EXPECT_FALSE(CHTTPSession::IsTextFileName(name));
    // Names are judged by whole segments: ..a/b.. passes because neither segment is exactly two
    // dots, while a/.. is refused although it would stay inside the folder. A leading slash or a
    // backslash is refused too.
    for (const char16_t* name : {u"", u"a", u"a/b.txt", u"..a/b..", u"a/./b", u"..."})
        EXPECT_TRUE(CHTTPSession::IsSafeRequestName(name));
    for (const char16_t* name : {u"..", u"../x", u"a/../../x", u"a/..", u"/etc/passwd", u"a\\b"})
        EXPECT_FALSE(CHTTPSession::IsSafeRequestName(name));
}

// A responder session fed request bytes directly, answering from memory.
struct Responder
{
    CHTTPSession session;
    std::string body;
    std::vector<fCString> names;
    std::vector<int32_t> progress;

    Responder()
    {
        session.mResourceUser = session.mMemoryBodyUser = session.mProgressUser = MessageArg(this);
        // Leaves stream unset, so the reply body comes from mMemoryBodyProc.
        session.mResourceProc = [](const fCString& name, int64_t user, CHTTPSession*, fCStream**, int32_t*,
                                   int32_t*, fCString&) -> error {
            MessageArgPointer<Responder>(user)->names.push_back(name);
            return kNoErr;
        };
        session.mMemoryBodyProc = [](fCMemFile& memory, int32_t*, int64_t user) -> error {
            const std::string& body = MessageArgPointer<Responder>(user)->body;
            return memory.WriteBytes(body.data(), int64_t(body.size()));
        };
        session.mProgressProc = [](CHTTPSession*, int32_t permille, int64_t user) -> error {
            MessageArgPointer<Responder>(user)->progress.push_back(permille);
            return kNoErr;
        };
        // A first argument of 0 starts the session as the answering side; the client test further
        // down passes 1.
        EXPECT_EQ(session.Start(0, u"", u"", u"", u"", 0), kNoErr);
    }
    error Take(const std::string& bytes)
    {
        return session.TakeRequestBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()));
    }
    // The header queued, then every body piece FillSendBlock gives until the end.
    std::vector<std::string> Pieces()
    {
        // Read before the first FillSendBlock, while the block still holds just the header queued
        // by Take.
        std::vector<std::string> pieces = {SendText(session)};
        // The limit of 100 rounds keeps a session that never finishes from hanging the test.
        for (int i = 0; i < 100 && !session.mFinished; ++i) {
            // Emptying the block plays the part of a completed send, so the next piece is seen by
            // itself.
            session.mSendBlock.Resize(0, 0);
            EXPECT_EQ(session.FillSendBlock(), kNoErr);
            if (session.mSendBlock.count)
                pieces.push_back(SendText(session));
        }
        return pieces;
    }
};

TEST(HTTPResponder, RequestsGetTheReplyTheTableSays)
{
    const std::string body = Pattern(2000, 3);
    struct Case
    {
        const char* request;
        const char16_t* name; // null: ResourceProc not asked
        const char* header;   // null: no reply, the session ended
        // The slice of the 2000-byte body that must be sent.
        size_t first, count;
    };
    // An open range from 500 yields bytes 500 to 1999, 1500 in number. An end past the body is
    // clipped: 1990-5000 becomes 1990-1999, 10 bytes. A range from 0 with no end covers everything
    // and is answered with a plain 200. A start at 2000 or an end before the start gets no reply,
    // but by then the resource has been asked for. Unsafe names and malformed request lines are
    // dropped before that.
    const Case cases[] = {
        {"GET /index%20page.html HTTP/1.1\r\nHost: x\r\n\r\n", u"index page.html",
         "HTTP/1.1 200 OK\r\nServer: Fennik HTTP\r\nContent-type: text/html\r\nContent-length: 2000\r\n\r\n",
         0, 2000},
        {"GET / HTTP/1.0\r\n\r\n", u"",
         "HTTP/1.1 200 OK\r\nServer: Fennik HTTP\r\nContent-type: text/html\r\nContent-length: 2000\r\n\r\n",
         0, 2000},
        {"GET /data.bin HTTP/1.1\r\nrange: bytes=500-\r\n\r\n", u"data.bin",
         "HTTP/1.1 206 Partial Content\r\nServer: Fennik HTTP\r\nContent-type: application/binary\r\n"
         "Content-length: 1500\r\nContent-Range: bytes 500-1999/2000\r\n\r\n",
         500, 1500},
        {"GET /d.bin HTTP/1.1\r\nRange: bytes=0-99\r\n\r\n", u"d.bin",
         "HTTP/1.1 206 Partial Content\r\nServer: Fennik HTTP\r\nContent-type: application/binary\r\n"
         "Content-length: 100\r\nContent-Range: bytes 0-99/2000\r\n\r\n",
         0, 100},
        {"GET /d.bin HTTP/1.1\r\nRange: bytes=1990-5000\r\n\r\n", u"d.bin",
         "HTTP/1.1 206 Partial Content\r\nServer: Fennik HTTP\r\nContent-type: application/binary\r\n"
         "Content-length: 10\r\nContent-Range: bytes 1990-1999/2000\r\n\r\n",
         1990, 10},
        {"GET /d.bin HTTP/1.1\r\nRange: bytes=0-\r\n\r\n", u"d.bin",
         "HTTP/1.1 200 OK\r\nServer: Fennik HTTP\r\nContent-type: application/binary\r\n"
         "Content-length: 2000\r\n\r\n",
         0, 2000},
        {"GET /d.bin HTTP/1.1\r\nRange: bytes=2000-\r\n\r\n", u"d.bin", nullptr, 0, 0},
        {"GET /d.bin HTTP/1.1\r\nRange: bytes=9-3\r\n\r\n", u"d.bin", nullptr, 0, 0},
        {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET //etc/passwd HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET /a%5cb HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET /a%00.txt HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"HEAD /x HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET x HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET HTTP/1.1\r\n\r\n", nullptr, nullptr, 0, 0},
        {"GET /x\n\n", nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Responder r;
        r.body = body;
        // The result is ignored because refusals are judged by the session's state below.
        r.Take(c.request);
        if (c.name) {
            ASSERT_EQ(r.names.size(), 1u);
            EXPECT_EQ(r.names[0], fCString(c.name));
        } else {
            EXPECT_TRUE(r.names.empty());
        }
        if (!c.header) {
            EXPECT_TRUE(r.session.mFinished);
            EXPECT_EQ(r.session.mSendBlock.count, 0u);
            continue;
        }
        std::vector<std::string> pieces = r.Pieces();
        EXPECT_EQ(pieces[0], c.header);
        std::string sent;
        for (size_t i = 1; i < pieces.size(); ++i)
            sent += pieces[i];
        EXPECT_TRUE(sent == body.substr(c.first, c.count));
        // Progress is in thousandths of the whole body, not of the range: for bytes 0-99 it ends
        // at 1000 * 100 / 2000 = 50, for an open range from 500 at 1000.
        EXPECT_EQ(r.progress.back(), 1000 * (c.first + c.count) / 2000);
    }
}

TEST(HTTPResponder, RequestsArriveInAnyCutsAndOnlyTheFirstCounts)
{
    Responder r;
    r.body = "hello";
    const std::string request = "GET /one.txt HTTP/1.1\r\nUser-Agent: test agent\r\n\r\n";
    // One byte per call puts a cut at each possible place, including inside the blank line that
    // ends the header.
    for (char c : request)
        r.Take(std::string(1, c));
    // Arrives after a complete request and must not reach the resource callback, so names stays at
    // one entry.
    r.Take("GET /two.txt HTTP/1.1\r\n\r\n");
    ASSERT_EQ(r.names.size(), 1u);
    EXPECT_EQ(r.names[0], fCString(u"one.txt"));
    EXPECT_EQ(r.session.mUserAgent, fCString(u"test agent"));
    EXPECT_EQ(r.Pieces().back(), "hello");

    // A request the owner takes over is left to it: nothing queued, nothing closed.
    Responder taken;
    // Setting handled to nonzero claims the request, and the resource callback is then not asked.
    taken.session.mRequestProc = [](const fCString& request, CHTTPSession*, int32_t* handled,
                                    int64_t) -> error {
        *handled = request.Left(4) == u"GET ";
        return kNoErr;
    };
    taken.Take("GET /mine HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(taken.session.mFinished);
    EXPECT_EQ(taken.session.mSendBlock.count, 0u);
    EXPECT_TRUE(taken.names.empty());

    // A request that never ends stops at the cap, its buffer bounded.
    Responder endless;
    // There is no blank line here or in the padding, so the header stays open.
    endless.Take("GET /x HTTP/1.1\r\n");
    const std::string pad = "X-Pad: " + std::string(1000, 'a') + "\r\n";
    // A pad is 7 + 1000 + 2 = 1009 bytes, so the loop feeds at most 201800 bytes. The cap has to
    // lie below that for the session to finish.
    for (int i = 0; i < 200 && !endless.session.mFinished; ++i)
        endless.Take(pad);
    EXPECT_TRUE(endless.session.mFinished);
    // The buffer may pass the cap by one pad at most, the one whose arrival crosses it.
    EXPECT_LE(endless.session.mReceiveBuffer.GetSize(), int64_t(CHTTPSession::kHeaderLimit + pad.size()));
    EXPECT_TRUE(endless.names.empty());
}

TEST(HTTPResponder, AMemoryBodyGoesOutInPiecesOfAtMost64000Bytes)
{
    Responder r;
    r.body = Pattern(70000, 8);
    r.Take("GET /m.bin HTTP/1.1\r\n\r\n");
    std::vector<std::string> pieces = r.Pieces();
    // The header, then 70000 bytes split into 64000 and 6000.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_NE(pieces[0].find("Content-length: 70000\r\n"), std::string::npos);
    EXPECT_EQ(pieces[1].size(), 64000u);
    EXPECT_EQ(pieces[2].size(), 6000u);
    EXPECT_TRUE(pieces[1] + pieces[2] == r.body);
    EXPECT_EQ(r.progress.back(), 1000);

    // A memory body with nothing in it gets no reply.
    Responder empty;
    EXPECT_EQ(empty.Take("GET /m.bin HTTP/1.1\r\n\r\n"), kErrInvalidFile);
    EXPECT_TRUE(empty.session.mFinished);
    EXPECT_EQ(empty.session.mSendBlock.count, 0u);
}

TEST(HTTPResponder, AFileThatShrinksEndsTheReplyWithoutFillerBytes)
{
    TempFolder folder;
    WriteFile(folder / "f.bin", Pattern(100000, 2));
    Responder r;
    // Replaces just the resource callback and its user value; the memory and progress callbacks
    // still point to r.
    r.session.mResourceUser = MessageArg(&folder);
    r.session.mResourceProc = [](const fCString& name, int64_t user, CHTTPSession*, fCStream** stream,
                                 int32_t*, int32_t*, fCString&) -> error {
        auto* file = new fCFile;
        fCString path(MessageArgPointer<TempFolder>(user)->Path().u16string().c_str());
        EXPECT_EQ(file->Open(fCFPath(path + u"/" + name, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC),
                             fCFile::kRead),
                  kNoErr);
        *stream = file;
        return kNoErr;
    };
    r.Take("GET /f.bin HTTP/1.1\r\n\r\n");
    // Cut after Take has queued the header, so the reply has already been announced for 100000
    // bytes when 70000 are left.
    std::filesystem::resize_file(folder / "f.bin", 70000);
    r.session.mSendBlock.Resize(0, 0);
    EXPECT_EQ(r.session.FillSendBlock(), kNoErr);
    // The first piece still lies wholly inside the shortened file and goes out in full.
    EXPECT_EQ(r.session.mSendBlock.count, 64000u);
    r.session.mSendBlock.Resize(0, 0);
    // Of the announced body 36000 bytes are due but the file has 6000 left. The session reports an
    // error and ends with nothing queued, so no padding passes for file content.
    EXPECT_NE(r.session.FillSendBlock(), kNoErr);
    EXPECT_EQ(r.session.mSendBlock.count, 0u);
    EXPECT_TRUE(r.session.mFinished);
}

// ---- over loopback ----------------------------------------------------------------------------

using HTTPResponderServer = NetworkTest;

TEST_F(HTTPResponderServer, CurlGetsFilesRangesAndRefusals)
{
    TempFolder served, out;
    const std::string page = "<html>index page</html>", data = Pattern(2000, 7);
    WriteFile(served / "index page.html", page);
    WriteFile(served / "data.bin", data);
    // The file really exists, so a refusal of the path to it can't be explained by a missing file.
    WriteFile(out / "secret", "outside");
    FolderServer server(served.Path());
    ASSERT_NE(server.port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    const std::string body = (out / "body").string(), head = (out / "head").string();

    struct Case
    {
        const char* what;
        std::string path;
        std::vector<std::string> options;
        int exit;
        std::string expected;
        const char* headerLine;
    };
    // Climbs one level and enters the other temporary folder by name, which leads to the secret
    // file when both folders share a parent.
    const std::string escape = "/%2e%2e/" + out.Path().filename().string() + "/secret";
    // Curl's exit code 52 means the server closed the connection without sending anything, the
    // outcome expected for refused, missing and HEAD requests alike.
    const Case cases[] = {
        {"escaped name", "/index%20page.html", {}, 0, page, "Content-type: text/html"},
        {"binary", "/data.bin", {}, 0, data, "Content-type: application/binary"},
        {"open range",
         "/data.bin",
         {"-r", "500-"},
         0,
         data.substr(500),
         "Content-Range: bytes 500-1999/2000"},
        {"closed range",
         "/data.bin",
         {"-r", "0-99"},
         0,
         data.substr(0, 100),
         "Content-Range: bytes 0-99/2000"},
        {"climbing out", "/%2e%2e/%2e%2e/etc/passwd", {}, 52, "", nullptr},
        {"climbing into a neighbour", escape, {}, 52, "", nullptr},
        {"missing", "/nothing.bin", {}, 52, "", nullptr},
        {"head", "/data.bin", {"-I"}, 52, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the output of the previous case, which would otherwise be read again when curl
        // writes no file this time.
        std::filesystem::remove(body);
        std::filesystem::remove(head);
        std::vector<std::string> args = {"-o", body, "-D", head};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(base + c.path);
        EXPECT_EQ(RunCurl(server, args), c.exit);
        EXPECT_TRUE(ReadFile(body) == c.expected);
        if (c.headerLine) {
            // The line end is part of the search, so a header value with extra characters after it
            // doesn't match.
            EXPECT_NE(ReadFile(head).find(std::string(c.headerLine) + "\r\n"), std::string::npos)
                << ReadFile(head);
        }
    }
    // The four served requests and the missing file reach the callback; the two climbing paths and
    // the HEAD request are turned away earlier.
    EXPECT_EQ(server.names.size(), 5u);
    // Every exchange closed its connection and was let go.
    EXPECT_TRUE(NetworkTest::PumpUntil([&] { return server.OpenSessions() == 0; }, [&] { server.Poll(); }));
}

TEST_F(HTTPResponderServer, OurClientFetchesAndResumesFromIt)
{
    TempFolder served, downloads;
    const std::string whole = Pattern(300000, 11);
    WriteFile(served / "w.bin", whole);
    // The first 500 bytes are already in place, as if an earlier download had stopped there.
    WriteFile(downloads / "w.bin", whole.substr(0, 500));
    FolderServer server(served.Path());

    struct Case
    {
        uint64_t range;
        const char16_t* fileName;
    };
    // The first round fetches everything into memory, the second resumes at byte 500 into the
    // existing file.
    for (Case c : {Case{0, u""}, Case{500, u"w.bin"}}) {
        SCOPED_TRACE(c.range);
        CHTTPSession client;
        if (c.range) {
            client.mOpenFileUser = MessageArg(&downloads);
            client.mOpenFileProc = [](CHTTPSession*, const fCString& folder, const fCString& name, uint64_t,
                                      fCStream** file, int64_t) -> error {
                auto* f = new fCFile;
                f->Open(fCFPath(folder + u"/" + name, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC),
                        fCFile::kReadWrite);
                // Moves to the end of the 500 bytes already there, so the received part is
                // appended and not written over them.
                f->FastForward();
                *file = f;
                return kNoErr;
            };
        }
        fCString address = fCString(u"127.0.0.1:") + fCString(int32_t(server.port));
        ASSERT_EQ(
            client.Start(1, address, u"/w.bin", downloads.Path().u16string().c_str(), c.fileName, c.range),
            kNoErr);
        // Client and server share one thread, so both are polled on each turn; leaving one out
        // would stall the transfer.
        ASSERT_TRUE(NetworkTest::PumpUntil([&] { return client.mFinished != 0; },
                                           [&] {
                                               client.Poll();
                                               server.Poll();
                                           }));
        // The count includes the part that was there before: when resuming, 500 + 299500 = 300000.
        EXPECT_EQ(client.mBodyBytes, whole.size());
        if (c.range) {
            // Status 206 shows that the server honoured the range; a full reply appended to the
            // 500 bytes would spoil the file.
            EXPECT_EQ(client.mStatusCode, 206);
            EXPECT_TRUE(ReadFile(downloads / "w.bin") == whole);
        } else {
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(client.mBodyMemory.GetData()),
                                    size_t(client.mBodyMemory.GetSize())) == whole);
        }
    }
}

} // namespace
