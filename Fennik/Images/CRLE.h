#pragma once

#include <cstdint>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fTypes.h"

class CImNav;
class CImNav8;
class CImage;
class CImage8;

// The threshold a run-length form must stay under: 0.8 × width × height, formed in
// single precision and rounded half away from zero.
int64_t RunLengthThreshold(int32_t width, int32_t height);

// The in-memory run-length form of a 32-bit image, read back row by row.
//
// Compressed layout (32-bit words): a row table of height words, each the index of
// the row's first run header, then the runs of every row. A header holds the run
// length in bits 0-30; bit 31 set marks a literal run (n pixel words follow), clear
// a repeat run (one pixel word stands for all n). One zero word always follows the
// last run. Images under 9 × 9 pixels, and images that would not shrink below 0.8
// of their size, are kept raw: width × height pixels, row after row.
class CRLE : public CMemBlockT<CPixel>
{
public:
    CRLE() = default;
    ~CRLE() override = default;

    // 0; 5 when the block cannot be allocated; 6 when a run does not fit.
    error Compress(const CImNav& nav);
    // Compress over a navigator on the whole image; 5 when it cannot be locked.
    error CompressImage(CImage& image);
    // Size of the compressed form in words, or width × height when it does not pay.
    int64_t EstimateSize(const CImNav& nav) const;
    int64_t EstimateImageSize(CImage& image) const;
    // Writes the compressed form into a block the caller sized by the estimate.
    error Encode(const CImNav& nav);
    // Compresses with an estimate already taken of this navigator.
    error CompressWithEstimate(const CImNav& nav, int64_t estimate);

    // Places the reader on pixel (x, y); both are clamped into the image.
    void Seek(int32_t x, int32_t y);
    // The value under the reader, which then moves on (into the next row at a row's end).
    CPixel ReadNext()
    {
        const CPixel value = *mCursor;
        if (mLiteral)
            ++mCursor;
        if (--mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint32_t header = *mCursor++;
            mLiteral = int32_t(header >> 31);
            mRemaining = int32_t(header & 0x7FFFFFFFu);
        }
        return value;
    }
    // The next n values, as n calls of ReadNext would give them, a run at a time.
    void ReadRow(CPixel* out, int32_t n);
    // Moves the reader on by n values, as n calls of ReadNext would.
    void Skip(int32_t n);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    bool IsCompressed() const { return mCompressed != 0; }
    bool HasData() const { return data != nullptr && count != 0; }

    // Bilinear samples along a pair of rows, keeping a reader position for each row
    // so that walking a row left to right costs one read per source column.
    struct CSampler
    {
        CRLE* block = nullptr;
        CPixel* upperCursor = nullptr;
        CPixel* lowerCursor = nullptr;
        int32_t upperLiteral = 0;
        int32_t lowerLiteral = 0;
        int32_t upperRemaining = 0;
        int32_t lowerRemaining = 0;
        int32_t x = 0;
        int32_t y0 = 0;
        int32_t y1 = 0;
        CPixel upperLeft = 0;
        CPixel upperRight = 0;
        CPixel lowerLeft = 0;
        CPixel lowerRight = 0;

        // Loads the 2 × 2 window at column x of rows y0 and y1 (all clamped).
        void Setup(int32_t column, int32_t upperRow, int32_t lowerRow);
        // Bilinear sample at column x with the 8-bit fractions fx and fy. The next
        // column shifts the window by one read a row; a jump forward reads on from
        // the saved positions (the same values a new set-up would load); any other
        // column sets up again.
        CPixel Sample(int32_t column, uint32_t fx, uint32_t fy);

    private:
        // Restores a row's reader, skips values, reads one or two and saves the reader.
        void ReadOn(CPixel*& cursor, int32_t& literal, int32_t& remaining, int32_t skip, CPixel& first,
                    CPixel* second);
    };

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mCompressed = 0;
    CPixel* mCursor = nullptr;
    int32_t mLiteral = 0;
    int32_t mRemaining = 0;
};

// The 8-bit twin. Compressed layout (bytes): a row table of height 32-bit words in
// the machine's byte order, each the byte offset of the row's first run, then the
// runs. A count byte with bit 7 set is a literal run of 1-126 values that follow;
// clear, a repeat run of 2-126 values given by the next byte.
class CRLE8 : public CMemBlockT<unsigned char>
{
public:
    CRLE8() = default;
    ~CRLE8() override = default;

    // Makes the block a raw, zeroed width × height buffer for the caller to fill.
    error Create(int32_t width, int32_t height);

    error CompressNav(const CImNav8& nav);
    error Compress(CImage8& image);
    int64_t EstimateSize(const CImNav8& nav) const;
    int64_t EstimateImageSize(CImage8& image) const;
    error Encode(const CImNav8& nav);
    error CompressWithEstimate(const CImNav8& nav, int64_t estimate);

    // One byte of each pixel of a 32-bit image: the alpha when alphaChannel is
    // non-zero, else bits 8-15 (green).
    error CompressChannelNav(const CImNav& nav, int32_t alphaChannel);
    error CompressChannel(CImage& image, int32_t alphaChannel);
    int64_t EstimateChannelSize(const CImNav& nav, int32_t alphaChannel) const;
    int64_t EstimateChannelImageSize(CImage& image, int32_t alphaChannel) const;
    error EncodeChannel(const CImNav& nav, int32_t alphaChannel);

    void Seek(int32_t x, int32_t y);
    uint8_t ReadNext()
    {
        const uint8_t value = *mCursor;
        if (mLiteral)
            ++mCursor;
        if (--mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint8_t header = *mCursor++;
            mLiteral = header >> 7;
            mRemaining = header & 0x7F;
        }
        return value;
    }
    void ReadRow(uint8_t* out, int32_t n);
    void Skip(int32_t n);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    bool IsCompressed() const { return mCompressed != 0; }
    bool HasData() const { return data != nullptr && count != 0; }
    // Row y of a raw block (for the caller of Create to fill).
    uint8_t* RawRow(int32_t y) { return data + ptrdiff_t(y) * mWidth; }

    struct CSampler
    {
        CRLE8* block = nullptr;
        uint8_t* upperCursor = nullptr;
        uint8_t* lowerCursor = nullptr;
        int32_t upperLiteral = 0;
        int32_t lowerLiteral = 0;
        int32_t upperRemaining = 0;
        int32_t lowerRemaining = 0;
        int32_t x = 0;
        int32_t y0 = 0;
        int32_t y1 = 0;
        uint8_t upperLeft = 0;
        uint8_t upperRight = 0;
        uint8_t lowerLeft = 0;
        uint8_t lowerRight = 0;

        void Setup(int32_t column, int32_t upperRow, int32_t lowerRow);
        uint8_t Sample(int32_t column, uint32_t fx, uint32_t fy);

    private:
        void ReadOn(uint8_t*& cursor, int32_t& literal, int32_t& remaining, int32_t skip, uint8_t& first,
                    uint8_t* second);
    };

private:
    template <typename Nav, typename Get>
    error CompressRows(const Nav& nav, Get get, int64_t estimate);
    template <typename Nav, typename Get>
    error EncodeRows(const Nav& nav, Get get);

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mCompressed = 0;
    uint8_t* mCursor = nullptr;
    int32_t mLiteral = 0;
    int32_t mRemaining = 0;
};
