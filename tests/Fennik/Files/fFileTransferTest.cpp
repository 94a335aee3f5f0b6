#include "Fennik/Files/fFileTransfer.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCMemFile.h"

namespace {

// A memory stream that records the size of every block read from it and written to
// it, and can refuse a write.
class RecordingStream : public fCMemFile
{
public:
    std::vector<int64_t> reads;
    std::vector<int64_t> writes;
    int32_t failWrite = -1; // the index of the write that fails with 16

    using fCMemFile::ReadBytes;
    error ReadBytes(void* buffer, int64_t count) override
    {
        reads.push_back(count);
        return fCMemFile::ReadBytes(buffer, count);
    }
    error WriteBytes(const void* buffer, int64_t count) override
    {
        if (int32_t(writes.size()) == failWrite)
            return kErrStreamReadWrite;
        writes.push_back(count);
        return fCMemFile::WriteBytes(buffer, count);
    }
};

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(CopyStream, MovesTheWholeSourceInChunksOf256K)
{
    std::vector<uint8_t> bytes = Pattern(600000);
    RecordingStream source, target;
    ASSERT_EQ(source.fCMemFile::WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    ASSERT_EQ(target.fCMemFile::WriteBytes("head", 4), kNoErr);
    // The source is read from its start wherever it stands; the target is written
    // at its position, after what it holds.
    ASSERT_EQ(CopyStream(source, target), kNoErr);
    EXPECT_EQ(source.reads, (std::vector<int64_t>{262144, 262144, 75712}));
    EXPECT_EQ(target.writes, (std::vector<int64_t>{262144, 262144, 75712}));
    ASSERT_EQ(target.GetSize(), 600004);
    EXPECT_EQ(std::memcmp(target.GetData(), "head", 4), 0);
    EXPECT_EQ(std::memcmp(target.GetData() + 4, bytes.data(), bytes.size()), 0);
}

TEST(CopyStream, EmptySourceWritesNothing)
{
    RecordingStream source, target;
    EXPECT_EQ(CopyStream(source, target), kNoErr);
    EXPECT_TRUE(target.writes.empty());
}

TEST(CopyStream, FailedWriteStopsAndKeepsWhatWasWritten)
{
    std::vector<uint8_t> bytes = Pattern(600000);
    RecordingStream source, target;
    ASSERT_EQ(source.fCMemFile::WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    target.failWrite = 1;
    EXPECT_EQ(CopyStream(source, target), kErrStreamReadWrite);
    EXPECT_EQ(target.GetSize(), 262144);
    EXPECT_EQ(source.reads.size(), 2u);
}

} // namespace
