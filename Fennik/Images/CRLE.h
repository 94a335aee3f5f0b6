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

// What the 32-bit and the 8-bit run-length forms share: a row table, then runs of
// elements of type T. A run starts with a header element whose top bit marks a
// literal run (that many values follow) and whose other bits give the run's
// length; a header with the bit clear is a repeat run (one value stands for all).
// The row table holds one 32-bit word a row in the machine's byte order: the
// element index of the row's first run. A raw block holds width × height values,
// row after row.
template <typename T>
class CRunLengthBlock : public CMemBlockT<T>
{
public:
    ~CRunLengthBlock() override = default;

    // Places the reader on value (x, y); both are clamped into the image.
    void Seek(int32_t x, int32_t y);
    // The value under the reader, which then moves on (into the next row at a row's end).
    T ReadNext()
    {
        const T value = *mCursor;
        if (mLiteral)
            ++mCursor;
        if (--mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            NextRun();
        }
        return value;
    }
    // The next n values, as n calls of ReadNext would give them, a run at a time.
    void ReadRow(T* out, int32_t n);
    // Moves the reader on by n values, as n calls of ReadNext would.
    void Skip(int32_t n);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    bool IsCompressed() const { return mCompressed != 0; }
    bool HasData() const { return this->data != nullptr && this->count != 0; }

    // Bilinear samples along a pair of rows, keeping a reader position for each row
    // so that walking a row left to right costs one read per source column.
    struct CSampler
    {
        CRunLengthBlock* block = nullptr;
        T* upperCursor = nullptr;
        T* lowerCursor = nullptr;
        int32_t upperLiteral = 0;
        int32_t lowerLiteral = 0;
        int32_t upperRemaining = 0;
        int32_t lowerRemaining = 0;
        int32_t x = 0;
        int32_t y0 = 0;
        int32_t y1 = 0;
        T upperLeft = 0;
        T upperRight = 0;
        T lowerLeft = 0;
        T lowerRight = 0;

        // Loads the 2 × 2 window at column x of rows y0 and y1 (all clamped).
        void Setup(int32_t column, int32_t upperRow, int32_t lowerRow);
        // Bilinear sample at column x with the 8-bit fractions fx and fy. The next
        // column shifts the window by one read a row; a jump forward reads on from
        // the saved positions (the same values a new set-up would load); any other
        // column sets up again.
        T Sample(int32_t column, uint32_t fx, uint32_t fy);

    private:
        // Restores a row's reader, skips values, reads one or two and saves the reader.
        void ReadOn(T*& cursor, int32_t& literal, int32_t& remaining, int32_t skip, T& first, T* second);
    };

protected:
    // The header bits: the top one marks a literal run, the others give the length.
    static constexpr uint32_t kLiteralShift = sizeof(T) * 8 - 1;
    static constexpr uint32_t kLiteralBit = 1u << kLiteralShift;

    CRunLengthBlock() = default;

    // Reads the header under the cursor and moves past it.
    void NextRun()
    {
        const uint32_t header = uint32_t(*mCursor++);
        mLiteral = int32_t(header >> kLiteralShift);
        mRemaining = int32_t(header & (kLiteralBit - 1));
    }

    // Size of the compressed form in elements, or width × height when it does not
    // pay; get(v) gives the stored value of a navigator's pixel.
    template <typename Nav, typename Get>
    int64_t EstimateRows(const Nav& nav, Get get) const;
    // Writes the compressed form into a block sized by the estimate.
    template <typename Nav, typename Get>
    error EncodeRows(const Nav& nav, Get get);
    // The compressed form when the estimate is under the threshold, else a raw copy.
    template <typename Nav, typename Get>
    error CompressRows(const Nav& nav, Get get, int64_t estimate);
    // Estimates, then compresses; kErrBadParam when the navigator is not locked.
    template <typename Nav, typename Get>
    error CompressNavRows(const Nav& nav, Get get);

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mCompressed = 0;
    T* mCursor = nullptr;
    int32_t mLiteral = 0;
    int32_t mRemaining = 0;
};

extern template class CRunLengthBlock<CPixel>;
extern template class CRunLengthBlock<uint8_t>;

// The in-memory run-length form of a 32-bit image, read back row by row.
//
// Compressed layout (32-bit words): a row table of height words, each the index of
// the row's first run header, then the runs of every row. A header holds the run
// length in bits 0-30; bit 31 set marks a literal run (n pixel words follow), clear
// a repeat run (one pixel word stands for all n). One zero word always follows the
// last run. Images under 9 × 9 pixels, and images that would not shrink below 0.8
// of their size, are kept raw: width × height pixels, row after row.
class CRLE : public CRunLengthBlock<CPixel>
{
public:
    CRLE() = default;
    ~CRLE() override = default;

    // 0; kErrOutOfMemory when the block cannot be allocated; kErrBadParam when a run does not fit.
    error Compress(const CImNav& nav);
    // Compress over a navigator on the whole image; kErrOutOfMemory when it cannot be locked.
    error CompressImage(CImage& image);
    // Size of the compressed form in words, or width × height when it does not pay.
    int64_t EstimateSize(const CImNav& nav) const;
    int64_t EstimateImageSize(CImage& image) const;
    // Writes the compressed form into a block the caller sized by the estimate.
    error Encode(const CImNav& nav);
    // Compresses with an estimate already taken of this navigator.
    error CompressWithEstimate(const CImNav& nav, int64_t estimate);
};

// The 8-bit twin. Compressed layout (bytes): a row table of height 32-bit words in
// the machine's byte order, each the byte offset of the row's first run, then the
// runs. A count byte with bit 7 set is a literal run of 1-126 values that follow;
// clear, a repeat run of 2-126 values given by the next byte.
class CRLE8 : public CRunLengthBlock<uint8_t>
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

    // Row y of a raw block (for the caller of Create to fill).
    uint8_t* RawRow(int32_t y) { return data + ptrdiff_t(y) * mWidth; }
};
