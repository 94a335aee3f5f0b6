// The peak memory of each export coder against what it states (ExportWorkingBytes):
// one row per format the platform writes and Photoshop documents, measured over noise
// as resident growth and through the sanitizer's allocation hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageExportMemory.h"
#include "Fennik/Images/ImageFiles.h"
#include "tests/support/TempFolder.h"

extern "C" {
// The sanitizer's allocator interface, present in sanitized builds only.
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
}

namespace {

std::atomic<bool> gMeasuring{false};
std::atomic<size_t> gPeak{0};

void OnAllocation(const volatile void*, size_t)
{
    if (!gMeasuring.load(std::memory_order_relaxed))
        return;
    const size_t now = __sanitizer_get_current_allocated_bytes();
    size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now))
        ;
}

void OnFree(const volatile void*) {}

// A stream that keeps only the count of the bytes written to it.
class CountingStream : public fCStream
{
public:
    CountingStream() : fCStream(kFileStream) {}
    error ReadBytes(void*, int64_t) override { return kErrStreamReadWrite; }
    error ReadBytes(void*, int64_t, int64_t& read) override
    {
        read = 0;
        return kErrStreamReadWrite;
    }
    error WriteBytes(const void*, int64_t count) override
    {
        mPosition += count;
        mLength = std::max(mLength, mPosition);
        return kNoErr;
    }
    error Rewind() override
    {
        mPosition = 0;
        return kNoErr;
    }
    error FastForward() override
    {
        mPosition = mLength;
        return kNoErr;
    }
    error GetFilePos(int64_t& position) override
    {
        position = mPosition;
        return kNoErr;
    }
    int64_t GetFilePos() override { return mPosition; }
    error SetFilePos(int64_t position) override
    {
        mPosition = position;
        return kNoErr;
    }
    bool FileEnd() override { return mPosition >= mLength; }
    int64_t Length() override { return mLength; }
    bool IsOpen() override { return true; }

private:
    int64_t mPosition = 0;
    int64_t mLength = 0;
};

// Noise with some transparency: nothing for a coder to compress.
void FillNoise(CImage& image)
{
    CImNav nav(&image);
    uint64_t seed = 11;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const uint32_t alpha = (x + y) % 3 == 0 ? 0x80u : 0xFFu;
            nav.Row(y)[x] = CPixel(alpha << 24 | (uint32_t(seed >> 40) & 0x00FFFFFFu));
        }
}

} // namespace

// Each coder's peak, as the process's resident growth (within what its statement
// allows it, ResidentAllowance) and in the sanitizer builds the most held through the
// allocator's hooks, within its statement. Run as a test of its own
// (velmora_memory_tests), with no quarantine to keep freed blocks resident.
TEST(ImageExportMemory, EachCodersPeakStaysWithinItsStatement)
{
    const bool hooks = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_current_allocated_bytes;
    static const bool installed =
        hooks && __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree) != 0;
    ASSERT_EQ(installed, hooks);
    EnsureImageFormatLists();
    std::vector<fCFTypeList::sCustomFileType> records;
    for (int32_t i = 0; i < fCFTypeList::ExportTypes.GetCount(); ++i)
        records.push_back(fCFTypeList::ExportTypes[i]);
    fCFTypeList::sCustomFileType psd;
    ASSERT_EQ(fCFTypeList::GetTypeInfo(kFileTypePhotoshop, psd), kNoErr);
    records.push_back(psd);

    std::printf("%-8s %12s %12s %12s %8s\n", "coder", "pixels", "peak", "resident", "stated");
    int32_t measured = 0;
    for (const fCFTypeList::sCustomFileType& record : records) {
        const std::string coder = ExportCoderName(record);
        for (const auto& [width, height] : {std::pair{320, 200}, std::pair{640, 480}}) {
            SCOPED_TRACE(coder + " " + std::to_string(width) + " x " + std::to_string(height));
            CImage image;
            ASSERT_EQ(image.Create(width, height), kNoErr);
            FillNoise(image);
            CountingStream stream;
            error err = kErrGeneric;
            size_t before = 0;
            const int64_t resident = ResidentGrowthKB([&] {
                                         gPeak = before =
                                             hooks ? __sanitizer_get_current_allocated_bytes() : 0;
                                         gMeasuring = hooks;
                                         err = ExportImage(&stream, &image, record, nullptr);
                                         gMeasuring = false;
                                     }) *
                                     1024;
            // Formats with a size limit of their own (icons) refuse larger pictures.
            if (err != kNoErr)
                continue;
            const int64_t peak = hooks ? int64_t(gPeak - before) : -1;
            const int64_t stated = ExportWorkingBytes(record, width, height);
            std::printf("%-8s %12d %12lld %12lld %8lld\n", coder.c_str(), width * height,
                        static_cast<long long>(peak), static_cast<long long>(resident),
                        static_cast<long long>(stated));
            EXPECT_LE(peak, stated);
            EXPECT_LE(resident, ResidentAllowance(stated)) << "grows more than it states";
            ++measured;
        }
    }
    EXPECT_GE(measured, 8);
}
