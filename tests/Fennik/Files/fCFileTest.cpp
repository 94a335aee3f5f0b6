/*
 * Tests the file stream on real files in a temporary folder, through opening, typed and raw
 * access, moves and closing. Its broadest check feeds the same random calls to the file and to an
 * in-memory model and compares the answers, then the final bytes. Failures are provoked with a
 * process-wide file-size limit and with a refused buffer allocation. Since written bytes may wait
 * in the stream's buffer, they are looked for on disk after Close or destruction, except where the
 * stream was opened without a buffer.
 */
#include "Fennik/Files/fCFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

class FileStream : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(mTemp.IsMade()); }
    fCFRef Ref(const std::string& name) const { return fCFRef(PathText(mTemp / name)); }

    TempFolder mTemp;
};

// A typed value of 1, 2, 4 or 8 bytes (width 0 to 3) written or read through the base
// class; a read starts from the same junk in every stream.
error PutValue(fCStream& stream, int width, uint64_t value)
{
    // The casts keep the low bytes, so one 64-bit value serves all widths and callers need not cut
    // it down first.
    switch (width) {
    case 0:
        return stream.WriteUChar(uint8_t(value));
    case 1:
        return stream.WriteUShort(uint16_t(value));
    case 2:
        return stream.WriteULong(uint32_t(value));
    default:
        return stream.WriteULongLong(value);
    }
}

// The value is handed back even when the read fails. The junk then shows which bytes were really
// stored: with seven bytes left, an eight-byte read keeps 0xEE in its top byte.
error GetValue(fCStream& stream, int width, uint64_t& value)
{
    uint8_t u8 = 0xEE;
    uint16_t u16 = 0xEEEE;
    uint32_t u32 = 0xEEEEEEEE;
    uint64_t u64 = 0xEEEEEEEEEEEEEEEE;
    error err = width == 0   ? stream.ReadUChar(u8)
                : width == 1 ? stream.ReadUShort(u16)
                : width == 2 ? stream.ReadULong(u32)
                             : stream.ReadULongLong(u64);
    value = width == 0 ? u8 : width == 1 ? u16 : width == 2 ? u32 : u64;
    return err;
}

// A file-size limit under which the kernel refuses bytes past the first 1000, while
// it lives.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        mSet = getrlimit(RLIMIT_FSIZE, &mOld) == 0;
        // By default this signal ends the process when a write passes the limit. Ignoring it turns
        // that into an ordinary write error, which is what the tests want to see.
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = mOld;
        // Only the soft limit is lowered. The hard one stays as it was, so the destructor may
        // raise the soft limit again without special rights.
        limited.rlim_cur = 1000;
        mSet = mSet && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler does. In the other order a write in
        // between could still hit the limit and end the process.
        if (mSet)
            setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    // Must be checked before relying on the object, because without the limit the writes would
    // succeed. The limit covers the whole process, including output redirected to a file, so its
    // scope should stay short.
    bool IsSet() const { return mSet; }

private:
    struct rlimit mOld;
    void (*mOldHandler)(int);
    bool mSet = false;
};

// Refuses the stream's 64 KiB buffer, so that a file opened meanwhile works unbuffered.
const FailingAllocations::Rule kNoStreamBuffer{.reallocations = false, .size = 64 * 1024};

// Random reads, writes, values and moves on the open file and on a model of it in
// memory must answer alike, and the file must end with the model's bytes.
void CheckAgainstModel(fCFile& file, const std::filesystem::path& path)
{
    FileLikeStream model;

    // A constant seed repeats the same sequence with the same build, so the step number in a
    // failure message can be reached again.
    std::mt19937 random(12345);
    // Both ends are included, and the added 1 also keeps the divisor from being zero: upTo(0) is a
    // remainder by 1, always 0, which happens while the model is still empty.
    auto upTo = [&](int64_t n) { return int64_t(random() % uint64_t(n + 1)); };
    std::vector<uint8_t> chunk, got, want;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        int op = int(random() % 9);
        if (op == 0 || op == 1) {
            // Writes of every size: values, small runs, runs longer than the buffer.
            int64_t n = op == 0 ? 1 + upTo(16) : upTo(random() % 8 == 0 ? 200000 : 3000);
            chunk.resize(size_t(n));
            // Roughly one byte in seven is a line feed, so the line reads further down meet many
            // of them instead of running through long stretches without one.
            for (auto& b : chunk)
                b = uint8_t(random() % 7 == 0 ? 0x0A : random());
            ASSERT_EQ(file.WriteBytes(chunk.data(), n), model.WriteBytes(chunk.data(), n));
        } else if (op == 2) {
            // A run of typed values, now and then long enough to cross the buffer.
            int64_t n = 1 + upTo(random() % 8 == 0 ? 30000 : 20);
            for (int64_t i = 0; i < n; ++i) {
                int width = int(random() % 4);
                uint64_t v = (uint64_t(random()) << 32) | random();
                ASSERT_EQ(PutValue(file, width, v), PutValue(model, width, v));
            }
        } else if (op == 3 || op == 4) {
            int64_t n = op == 3 ? 1 + upTo(8) : upTo(random() % 8 == 0 ? 150000 : 5000);
            // Both buffers start with the same filler and are compared whole, so a read that
            // touches bytes beyond its count is noticed too.
            got.assign(size_t(n), 0xEE);
            want.assign(size_t(n), 0xEE);
            // No read can return -1 as a count, so a stream that forgets to set it differs from
            // the one that does.
            int64_t gotCount = -1, wantCount = -1;
            ASSERT_EQ(file.ReadBytes(got.data(), n, gotCount), model.ReadBytes(want.data(), n, wantCount));
            ASSERT_EQ(gotCount, wantCount);
            ASSERT_EQ(got, want);
        } else if (op == 5) {
            int64_t n = 1 + upTo(random() % 8 == 0 ? 30000 : 20);
            for (int64_t i = 0; i < n; ++i) {
                int width = int(random() % 4);
                uint64_t a = 0, b = 0;
                ASSERT_EQ(GetValue(file, width, a), GetValue(model, width, b));
                ASSERT_EQ(a, b);
            }
        } else if (op == 6) {
            // Moves stay within the length but may land exactly on it, so later steps also append
            // and read at the end.
            int64_t position = upTo(model.Length());
            ASSERT_EQ(file.SetFilePos(position), model.SetFilePos(position));
        } else if (op == 7) {
            fCString a, b;
            ASSERT_EQ(file.ReadString(a), model.ReadString(b));
            ASSERT_EQ(Text(a), Text(b));
        } else {
            fCString a, b;
            ASSERT_EQ(file.ReadAsciiString(a), model.ReadAsciiString(b));
            ASSERT_EQ(Text(a), Text(b));
        }
        // Comparing position, length and end after each step pins a difference to the call that
        // caused it, not to some later read.
        ASSERT_EQ(file.GetFilePos(), model.GetFilePos());
        ASSERT_EQ(file.Length(), model.Length());
        ASSERT_EQ(file.FileEnd(), model.FileEnd());
    }
    // The last written bytes may still be in the buffer, so the disk is read after Close.
    ASSERT_EQ(file.Close(), kNoErr);
    std::string disk = ReadFileText(path);
    EXPECT_EQ(Bytes(disk.begin(), disk.end()), BytesOf(model));
}

} // namespace

// Modes 0 and 2 create a missing file, 1 and 3 refuse it, and only 2 empties an existing one.
// Writing "ab" over "wxyz" leaves "abyz" because the other modes that write start at position 0
// without cutting the file.
TEST_F(FileStream, AccessModesOnMissingAndExistingFiles)
{
    struct Case
    {
        int32_t mode;
        bool exists;
        error result;
        bool existsAfter;
        std::string contentAfterOpen;
        // What writing "ab" at the position after opening leaves, "" when the write fails.
        std::string afterWrite;
    };
    const Case cases[] = {
        {0, false, 0, true, "", "ab"},
        {0, true, 0, true, "wxyz", "abyz"},
        {1, false, kErrInvalidFile, false, "", ""},
        {1, true, 0, true, "wxyz", ""},
        {2, false, 0, true, "", "ab"},
        {2, true, 0, true, "", "ab"},
        {3, false, kErrInvalidFile, false, "", ""},
        {3, true, 0, true, "wxyz", "abyz"},
        {7, false, 0, true, "", "ab"}, // an unknown mode reads and writes
        {7, true, 0, true, "wxyz", "abyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.exists ? ", existing" : ", missing"));
        // Each case has its own file name, so what one mode creates or empties cannot reach the
        // next case.
        fs::path path = mTemp / ("mode" + std::to_string(c.mode) + (c.exists ? "e" : "m"));
        if (c.exists)
            WriteFileText(path, "wxyz");
        fCFRef ref(PathText(path));
        fCFile file;
        ASSERT_EQ(file.Open(ref, c.mode), c.result);
        EXPECT_EQ(fs::exists(path), c.existsAfter);
        if (c.result != kNoErr) {
            EXPECT_FALSE(file.IsOpen());
            continue;
        }
        EXPECT_EQ(ReadFileText(path), c.contentAfterOpen);
        EXPECT_EQ(file.GetFilePos(), 0);
        EXPECT_EQ(file.Length(), int64_t(c.contentAfterOpen.size()));
        error written = file.WriteBytes("ab", 2);
        error closed = file.Close();
        // Holds for the read-only case too: a write refused because of the mode is not carried
        // over to Close, unlike a write that the disk refused.
        EXPECT_EQ(closed, kNoErr);
        if (c.afterWrite.empty()) {
            EXPECT_EQ(written, kErrStreamReadWrite);
            EXPECT_EQ(ReadFileText(path), c.contentAfterOpen);
        } else {
            EXPECT_EQ(written, kNoErr);
            EXPECT_EQ(ReadFileText(path), c.afterWrite);
        }
    }
}

TEST_F(FileStream, ReadOnlyAndWriteOnlyModesRefuseTheOtherDirection)
{
    WriteFileText(mTemp / "f", "12345678");
    fCFRef ref = Ref("f");
    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);
    EXPECT_EQ(file.WriteLong(1), kErrStreamReadWrite);
    EXPECT_EQ(file.Write("ab", 2), kErrStreamReadWrite);
    EXPECT_EQ(file.Close(), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "f"), "12345678");

    ASSERT_EQ(file.Open(ref, fCFile::kWrite), kNoErr);
    // The value is stored low byte first, as 0x31 0x32 0x33 0x34 or "1234". These are the bytes
    // already there, so the file still reads "12345678" at the end.
    ASSERT_EQ(file.WriteLong(0x34333231), kNoErr);
    ASSERT_EQ(file.Rewind(), kNoErr);
    int32_t value = 0;
    EXPECT_EQ(file.ReadLong(value), kErrStreamReadWrite); // even with the bytes still buffered
    EXPECT_EQ(file.Close(), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "f"), "12345678");
}

TEST_F(FileStream, InvalidPathsAndItemsThatAreNotFiles)
{
    fCFile file;
    fCFRef empty;
    // An empty or null path is a bad parameter, whereas a path that names something unusable gives
    // kErrInvalidFile.
    EXPECT_EQ(file.Open(empty, 0), kErrBadParam);
    EXPECT_EQ(file.Open(static_cast<const fCFPath*>(nullptr), 0), kErrBadParam);

    // A folder, a pipe (which must not block the open) and a missing folder.
    fs::create_directory(mTemp / "folder");
    ASSERT_EQ(mkfifo((mTemp / "pipe").c_str(), 0600), 0);
    for (const char* name : {"folder", "pipe", "nowhere/file"}) {
        SCOPED_TRACE(name);
        // All four modes must fail alike. For "nowhere/file" that includes those that create
        // missing files, because the folder is not created along the way.
        for (int32_t mode = 0; mode < 4; ++mode)
            EXPECT_EQ(file.Open(Ref(name), mode), kErrInvalidFile);
    }

    // A link left where a new file would go: nothing is created at its target.
    fs::create_symlink(mTemp / "target", mTemp / "link");
    EXPECT_EQ(file.Open(Ref("link"), fCFile::kWriteEmptied), kErrInvalidFile);
    EXPECT_FALSE(fs::exists(mTemp / "target"));
    // A link to an existing file opens that file.
    WriteFileText(mTemp / "target", "old");
    ASSERT_EQ(file.Open(Ref("link"), fCFile::kWriteEmptied), kNoErr);
    EXPECT_EQ(file.Close(), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "target"), "");
}

TEST_F(FileStream, ClosedStreamAnswers)
{
    fCFile file;
    EXPECT_EQ(file.GetKind(), fCStream::kFileStream);
    EXPECT_TRUE(file.FileEnd());
    // A closed stream still gives fixed numbers here, 1 for the length and 17 for the position,
    // which look like real ones. The GetFilePos overloads with an argument report the closed state
    // as an error instead.
    EXPECT_EQ(file.Length(), 1);
    EXPECT_EQ(file.GetEOF(), 1);
    EXPECT_EQ(file.GetFilePos(), 17);
    int64_t position = 5;
    int32_t position32 = 5;
    EXPECT_EQ(file.GetFilePos(position), kErrInvalidFile);
    EXPECT_EQ(file.GetFilePos(position32), kErrInvalidFile);
    EXPECT_EQ(file.SetFilePos(0), kErrInvalidFile);
    EXPECT_EQ(file.Rewind(), kErrInvalidFile);
    EXPECT_EQ(file.FastForward(), kErrInvalidFile);

    int32_t l = 0;
    int64_t ll = 0;
    double d = 0;
    int32_t flag = 0;
    fCString text;
    uint8_t bytes[4];
    EXPECT_EQ(file.ReadLong(l), kErrInvalidFile);
    EXPECT_EQ(file.ReadLongLong(ll), kErrInvalidFile);
    EXPECT_EQ(file.ReadDouble(d), kErrInvalidFile);
    EXPECT_EQ(file.ReadBool(flag), kErrInvalidFile);
    EXPECT_EQ(file.ReadString(text), kErrInvalidFile);
    EXPECT_EQ(file.ReadLineToCR(text), kErrInvalidFile);
    EXPECT_EQ(file.ReadAsciiString(text), kErrInvalidFile);
    EXPECT_EQ(file.ReadBytes(bytes, 4), kErrInvalidFile);
    EXPECT_EQ(file.WriteLong(1), kErrInvalidFile);
    EXPECT_EQ(file.WriteDouble(1), kErrInvalidFile);
    EXPECT_EQ(file.WriteString(fCString(u"a"), 1), kErrInvalidFile);
    EXPECT_EQ(file.WriteAsciiString(fCString(u"a"), 1), kErrInvalidFile);
    EXPECT_EQ(file.WriteBytes(bytes, 4), kErrInvalidFile);

    int64_t read = 9;
    // The counted read, Read and Write answer kErrBadParam on a closed stream, unlike the calls
    // above. The count is still set to 0, so a caller who ignores the error does not see the old
    // 9.
    EXPECT_EQ(file.ReadBytes(bytes, 4, read), kErrBadParam);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(file.Read(bytes, 4), kErrBadParam);
    EXPECT_EQ(file.Write(bytes, 4), kErrBadParam);
    EXPECT_EQ(file.Close(), kNoErr);
    // Closing twice is harmless and reports no error.
    EXPECT_EQ(file.Close(), kNoErr);
}

// Open treats an unknown mode as reading and writing, but OpenRelative refuses it with an alert.
// The file that was open before is closed even though the new open fails.
TEST_F(FileStream, OpenRelativeReportsAnUnknownModeAndLeavesTheStreamClosed)
{
    WriteFileText(mTemp / "f", "data");
    fCFRelative relative(PathText(mTemp / "f"), 0); // no application: the path stands for itself
    fCFile file;
    ASSERT_EQ(file.Open(Ref("f"), fCFile::kRead), kNoErr);
    {
        CapturedAlerts alerts;
        EXPECT_EQ(file.OpenRelative(relative, 7), kErrBadParam);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(alerts.Saw(u"Unknown Access state passed to fCFile."));
    }
    EXPECT_FALSE(file.IsOpen());

    // An ordinary missing file gives the error code outside the capture, and the same stream
    // object can be opened again afterwards.
    EXPECT_EQ(file.OpenRelative(fCFRelative(PathText(mTemp / "missing"), 0), fCFile::kRead), kErrInvalidFile);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(file.OpenRelative(relative, fCFile::kRead), kNoErr);
    EXPECT_EQ(file.Length(), 4);
}

TEST_F(FileStream, ValuesAndTextReadBackWithTheirBytesOnDisk)
{
    fCFRef ref = Ref("values");
    {
        fCFile file;
        ASSERT_EQ(file.Open(ref, fCFile::kWriteEmptied), kNoErr);
        ASSERT_EQ(file.WriteLongLong(0x0102030405060708), kNoErr);
        ASSERT_EQ(file.WriteDouble(1.0), kNoErr);
        ASSERT_EQ(file.WriteBool(5), kNoErr);
        ASSERT_EQ(file.WriteString(fCString(u"ab"), 1), kNoErr);
        ASSERT_EQ(file.WriteString(fCString(), 0), kNoErr);
        // destroyed without Close: the buffered bytes still reach the file
    }
    // Values are stored low byte first, and 1.0 is 0x3FF0000000000000, hence the closing F0 3F.
    // The bool takes four bytes and keeps its 5. Text takes two bytes per character: "ab" written
    // with 1 has no line end, and the empty string written with 0 adds just the line feed and
    // carriage return.
    Bytes expected = {8,    7,    6, 5, 4, 3, 2,   1, 0,   0, 0,    0, 0,    0,
                      0xF0, 0x3F, 5, 0, 0, 0, 'a', 0, 'b', 0, 0x0A, 0, 0x0D, 0};
    std::string disk = ReadFileText(mTemp / "values");
    EXPECT_EQ(Bytes(disk.begin(), disk.end()), expected);

    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);
    int64_t ll = 0;
    double d = 0;
    int32_t flag = 0;
    fCString line;
    EXPECT_EQ(file.ReadLongLong(ll), kNoErr);
    EXPECT_EQ(file.ReadDouble(d), kNoErr);
    EXPECT_EQ(file.ReadBool(flag), kNoErr);
    EXPECT_EQ(file.ReadString(line), kNoErr);
    EXPECT_EQ(ll, 0x0102030405060708);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(flag, 5);
    // The line feed is returned but the carriage return is not, although it is consumed: the
    // stream already stands at the end.
    EXPECT_EQ(Text(line), u"ab\n");
    EXPECT_TRUE(file.FileEnd());
    int32_t value = 0;
    EXPECT_EQ(file.ReadLong(value), kErrStreamReadWrite);

    // A read cut short by the end delivers what is there, then the end answers
    // kErrStreamReadWrite.
    ASSERT_EQ(file.SetFilePos(file.Length() - 2), kNoErr);
    // The last two bytes of the file are 0x0D and 0x00. They replace the low half of 0xAABBCCDD
    // and leave the high half, giving 0xAABB000D, with no error to warn that the value is
    // incomplete.
    value = int32_t(0xAABBCCDD);
    EXPECT_EQ(file.ReadLong(value), kNoErr);
    EXPECT_EQ(uint32_t(value), 0xAABB000Du);
    EXPECT_EQ(file.ReadLong(value), kErrStreamReadWrite);
    // The counted reads do not test the end.
    uint8_t bytes[4];
    int64_t read = 7;
    EXPECT_EQ(file.ReadBytes(bytes, 4, read), kNoErr);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(file.Read(bytes, 4), kNoErr);
}

// The buffer must be invisible: every answer of the file stream equals that of a
// memory stream that reads lines as a file does, for a long random mix of writes,
// reads, moves and line reads across buffer boundaries.
// With and without the write-behind, which hands each written page to the disk
// early: it changes no answer and no byte.
TEST_F(FileStream, BufferedStreamAnswersAsAnUnbufferedModel)
{
    for (const int64_t behind : {int64_t(0), int64_t(4096), int64_t(100000)}) {
        SCOPED_TRACE("write-behind " + std::to_string(behind));
        // The model starts empty, so each round needs a new file of its own.
        const std::string name = "mix" + std::to_string(behind);
        fCFile file;
        ASSERT_EQ(file.Open(Ref(name), fCFile::kReadWrite), kNoErr);
        file.WriteBehind(behind);
        CheckAgainstModel(file, mTemp / name);
    }
}

TEST_F(FileStream, WithoutMemoryForTheBufferValuesGoStraightToTheFile)
{
    fCFile file;
    {
        // The rule has to hold only while the file is opened. The stream then stays without a
        // buffer, and allocations work normally again for the rest of the test.
        FailingAllocations noBuffer(kNoStreamBuffer);
        ASSERT_EQ(file.Open(Ref("unbuffered"), fCFile::kReadWrite), kNoErr);
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(PutValue(file, i, 0x0807060504030201), kNoErr);
    // The four widths add up to 1 + 2 + 4 + 8 = 15 bytes, all on disk before Close.
    EXPECT_EQ(ReadFileText(mTemp / "unbuffered").size(), 15u); // nothing waits in memory
    ASSERT_EQ(file.Rewind(), kNoErr);
    uint64_t value = 0;
    ASSERT_EQ(GetValue(file, 3, value), kNoErr);
    // The file holds 01, 01 02, 01 02 03 04 and 01 to 08. Its first eight bytes, read low byte
    // first, are 01 01 02 01 02 03 04 01, which gives this value and leaves seven bytes for the
    // next read.
    EXPECT_EQ(value, 0x0104030201020101u);
    ASSERT_EQ(GetValue(file, 3, value), kNoErr);
    EXPECT_EQ(value, 0xEE08070605040302u); // cut short by the end
    EXPECT_EQ(file.Close(), kNoErr);
}

TEST_F(FileStream, FiveGigabyteSparseFileIsWrittenPatchedAndReadPastFourGigabytes)
{
    constexpr int64_t kGiB = int64_t(1) << 30;
    // Lies past what 32 bits can hold and is not aligned, so a position cut to 32 bits would land
    // near the start of the file.
    const int64_t far = 4 * kGiB + 3;
    const int64_t last = 5 * kGiB - 8;
    fCFRef ref = Ref("big");
    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kWriteEmptied), kNoErr);
    // Moving beyond the end of an empty file is allowed; the gap becomes a hole when the next
    // bytes are written.
    ASSERT_EQ(file.SetFilePos(far), kNoErr);
    ASSERT_EQ(file.WriteLongLong(0x1111111111111111), kNoErr);
    ASSERT_EQ(file.SetFilePos(last), kNoErr);
    ASSERT_EQ(file.WriteLongLong(0x2222222222222222), kNoErr);
    EXPECT_EQ(file.GetFilePos(), 5 * kGiB);
    EXPECT_EQ(file.Length(), 5 * kGiB);
    ASSERT_EQ(file.Close(), kNoErr);
    struct stat st;
    ASSERT_EQ(::stat((mTemp / "big").c_str(), &st), 0);
    EXPECT_EQ(int64_t(st.st_size), 5 * kGiB);
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    EXPECT_LT(int64_t(st.st_blocks) * 512, 16 * 1024 * 1024) << "the file should be sparse";

    ASSERT_EQ(file.Open(ref, fCFile::kReadWrite), kNoErr);
    EXPECT_EQ(file.GetEOF(), 5 * kGiB);
    ASSERT_EQ(file.SetFilePos(far + 4), kNoErr);
    ASSERT_EQ(file.WriteULong(0x33333333), kNoErr); // patch the upper half of the first value
    int32_t low = 0;
    ASSERT_EQ(file.GetFilePos(low), kNoErr);
    // The 32-bit overload keeps the low half and still reports success: 4 GiB + 11 comes back as
    // 11. Large files therefore need the 64-bit form.
    EXPECT_EQ(low, int32_t(far + 8 - 4 * kGiB)); // the low 32 bits of the position
    ASSERT_EQ(file.FastForward(), kNoErr);
    EXPECT_EQ(file.GetFilePos(), 5 * kGiB);
    ASSERT_EQ(file.Close(), kNoErr);

    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);
    uint64_t value = 0;
    // Starts eight bytes before the first value, so the first read covers the hole and the second
    // begins exactly at the patched value.
    ASSERT_EQ(file.SetFilePos(far - 8), kNoErr);
    ASSERT_EQ(file.ReadULongLong(value), kNoErr);
    EXPECT_EQ(value, 0u); // the hole reads as zeros
    ASSERT_EQ(file.ReadULongLong(value), kNoErr);
    EXPECT_EQ(value, 0x3333333311111111u);
    ASSERT_EQ(file.SetFilePos(last), kNoErr);
    ASSERT_EQ(file.ReadULongLong(value), kNoErr);
    EXPECT_EQ(value, 0x2222222222222222u);
    EXPECT_TRUE(file.FileEnd());
}

TEST_F(FileStream, AFailedBufferedWriteIsReportedByClose)
{
    fCFile file;
    error opened = kNoErr, lastWrite = kNoErr, closed = kNoErr;
    {
        FileSizeLimit limit;
        ASSERT_TRUE(limit.IsSet());
        opened = file.Open(Ref("limited"), fCFile::kWriteEmptied);
        // A thousand values make 4000 bytes, which is past the 1000-byte limit but well within the
        // 64 KiB buffer. The kernel therefore refuses them only when Close writes the buffer out.
        for (int i = 0; i < 1000 && opened == kNoErr; ++i)
            lastWrite = file.WriteLong(i);
        closed = file.Close();
    }
    ASSERT_EQ(opened, kNoErr);
    EXPECT_EQ(lastWrite, kNoErr); // still in the buffer
    EXPECT_EQ(closed, kErrStreamReadWrite);
    // The stream counts as closed even though Close failed, so the error is the caller's one
    // chance to learn of the loss.
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileStream, EveryFailedWriteIsReportedAgainByClose)
{
    // Writes that bypass the buffer fail at once, and Close must say so again.
    struct Case
    {
        const char* name;
        int64_t bytes;
        bool buffered;
    };
    // 70000 bytes exceed the buffer's 65536 and go straight to the file. 2000 bytes would fit a
    // buffer, so that case is opened without one. Both pass the 1000-byte limit.
    const Case cases[] = {
        {"a write longer than the buffer", 70000, true},
        {"a small write on a stream without a buffer", 2000, false},
    };
    Bytes data(70000, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fCFile file;
        error opened = kNoErr, written = kNoErr, closed = kNoErr;
        {
            FileSizeLimit limit;
            ASSERT_TRUE(limit.IsSet());
            if (c.buffered) {
                opened = file.Open(Ref(c.name), fCFile::kWriteEmptied);
            } else {
                FailingAllocations noBuffer(kNoStreamBuffer);
                opened = file.Open(Ref(c.name), fCFile::kWriteEmptied);
            }
            // The results are kept in variables and checked once the limit is lifted. The kernel
            // takes the first 1000 bytes before refusing the rest, which is where the length below
            // comes from.
            written = file.WriteBytes(data.data(), c.bytes);
            // The stream goes on answering for the bytes the file holds.
            EXPECT_EQ(file.Length(), 1000);
            closed = file.Close();
        }
        ASSERT_EQ(opened, kNoErr);
        EXPECT_EQ(written, kErrStreamReadWrite);
        EXPECT_EQ(closed, kErrStreamReadWrite);
        EXPECT_FALSE(file.IsOpen());
    }
}
