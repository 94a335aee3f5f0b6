// Cell planes: one channel of every cell of a map, row after row, raw or run-length
// coded, streamed through a buffer of a few rows.
//
// A plane is a header of four 32-bit words (width, height, channel, run-length
// flag) and the rows. A value is 4 bytes for the colour, 2 for thickness and
// wetness, 1 for shine and finish; cells of absent tiles are 0. A run-length row is
// a sequence of runs covering exactly the row: a 32-bit word with bit 31 set is a
// literal of (word & 0x7FFFFFFF) values; with bit 31 clear, a repeat of that many
// cells of the one value that follows.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellPlaneCoder.h"
#include "painting/cells/PaintCellPlaneRows.h"

namespace {

constexpr uint32_t kLiteralRun = 0x80000000u;
constexpr int32_t kPlanes = 5;

// Two cells are equal in the colour channel when the first covers something and
// both words are equal, or when neither covers anything: all transparent cells
// are one run whatever their colour bits.
inline bool SameValue(uint32_t a, uint32_t b, int32_t channel)
{
    if (channel == 0 && (a >> 24) == 0)
        return (b >> 24) == 0;
    return a == b;
}

// Appends the low bytes of a little-endian value.
inline uint8_t* PutValue(uint8_t* out, uint32_t value, int32_t bytes)
{
    std::memcpy(out, &value, size_t(bytes));
    return out + bytes;
}

inline uint32_t GetValue(const uint8_t* in, int32_t bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, in, size_t(bytes));
    return value;
}

// Calls f with the channel as a compile-time constant (anything above 3 is 4), so
// each channel's loop is built for it.
template <typename F>
void WithChannel(int32_t channel, F&& f)
{
    switch (channel) {
    case 0:
        return f(std::integral_constant<int32_t, 0>());
    case 1:
        return f(std::integral_constant<int32_t, 1>());
    case 2:
        return f(std::integral_constant<int32_t, 2>());
    case 3:
        return f(std::integral_constant<int32_t, 3>());
    default:
        return f(std::integral_constant<int32_t, 4>());
    }
}

template <int32_t Channel>
void ExtractChannel(const CPaintCell* cells, int32_t n, uint32_t* out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = GetPaintCellChannel(cells[i], Channel);
}

// One channel of row y of the navigator, a tile span at a time.
void ReadChannelRow(CPaintCellNav& nav, int32_t y, int32_t channel, uint32_t* values)
{
    nav.MoveTo(0, y);
    nav.ReadSpans(nav.GetWidth(), [values, channel](const CPaintCell* cells, int32_t x, int32_t n) {
        if (!cells)
            std::fill_n(values + x, n, 0u);
        else
            WithChannel(channel, [&](auto c) { ExtractChannel<decltype(c)::value>(cells, n, values + x); });
    });
}

// Whether writing the value into a channel may make its tile, as SetChannel decides.
inline bool ValueMakesTile(uint32_t value, int32_t channel)
{
    return channel == 0 ? (value >> 24) != 0 : value != 0;
}

// Writes count values of the channel's size from in into the channel, as count
// SetChannel calls would.
template <int32_t Channel>
void WriteChannelValuesOf(CPaintCellNav& nav, const uint8_t* in, int32_t count)
{
    constexpr int32_t bytes = PaintCellChannelBytes(Channel);
    nav.WriteSpans(
        count, [in](int32_t i) { return ValueMakesTile(GetValue(in + int64_t(i) * bytes, bytes), Channel); },
        [in](CPaintCell* to, int32_t i, int32_t n) {
            const uint8_t* from = in + int64_t(i) * bytes;
            for (int32_t j = 0; j < n; ++j, from += bytes)
                SetPaintCellChannel(to[j], Channel, GetValue(from, bytes));
        });
}

void WriteChannelValues(CPaintCellNav& nav, const uint8_t* in, int32_t count, int32_t channel)
{
    WithChannel(channel, [&](auto c) { WriteChannelValuesOf<decltype(c)::value>(nav, in, count); });
}

// Writes one value into count cells of the channel, as count SetChannel calls
// would: a value that makes no tile passes over absent tiles a span at a time.
template <int32_t Channel>
void RepeatChannelValueOf(CPaintCellNav& nav, uint32_t value, int32_t count)
{
    const bool makes = ValueMakesTile(value, Channel);
    for (int32_t i = 0; i < count;) {
        int32_t n = 0;
        CPaintCell* cells = makes ? nav.MakeSpan(n) : nav.SpanAt(n);
        if (n == 0)
            return;
        n = std::min(n, count - i);
        if (cells)
            for (int32_t j = 0; j < n; ++j)
                SetPaintCellChannel(cells[j], Channel, value);
        nav.Skip(n);
        i += n;
    }
}

void RepeatChannelValue(CPaintCellNav& nav, uint32_t value, int32_t count, int32_t channel)
{
    WithChannel(channel, [&](auto c) { RepeatChannelValueOf<decltype(c)::value>(nav, value, count); });
}

// Cuts a row into runs as the writer codes it, calling run (repeat, column, count)
// for each until it answers false. False when it was stopped.
template <typename RunFunction>
bool SegmentRow(const uint32_t* values, int32_t width, int32_t channel, RunFunction&& run)
{
    for (int32_t x = 0; x < width;) {
        int32_t n = CPaintCellMap::CountRepeat(values, x, width, channel);
        const bool repeat = n >= 2;
        if (!repeat)
            n = CPaintCellMap::CountLiteral(values, x, width, channel);
        if (!run(repeat, x, n))
            return false;
        x += n;
    }
    return true;
}

// The room of the block buffer for planes of this width: 48 bytes a column for
// blocks of 8 rows, else 24 for 4 rows, else 12 for 2, each at most limit bytes.
// Counts above the block's 32-bit count do not fit.
template <typename TryRoom>
bool ChoosePlaneBlock(int32_t width, int64_t limit, int32_t& rows, TryRoom&& tryRoom)
{
    for (int32_t step = 0; step < 3; ++step) {
        const int64_t room = std::min<int64_t>(int64_t(48 >> step) * width, limit);
        if (room > 0 && room <= int64_t(UINT32_MAX) && tryRoom(room)) {
            rows = 8 >> step;
            return true;
        }
    }
    return false;
}

// The start of every run-length row of a plane held whole in memory, and its end
// in starts[height]. False for anything the block-by-block decoder would not read
// through to the last row, a row longer than its block among them: that decoder
// then gives the answer. With blankTileRows, also marks each tile row whose every
// row is one repeat over the whole width of a value that makes no tile, so that the
// decoder need not look at those rows again; with found, tells there the rows
// found (and marked) so far, a tile row at a time.
bool FindRunRows(const uint8_t* data, int64_t size, int64_t width, int32_t height, int32_t channel,
                 int64_t room, int64_t* starts, uint8_t* blankTileRows, std::atomic<int32_t>* found = nullptr)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
    int64_t position = 0;
    // A row of one repeat over the whole width (an empty plane's every row) is
    // looked at once; the room is never less than such a row.
    const uint32_t wholeRow = uint32_t(width);
    const int64_t repeatBytes = 4 + bytes;
    bool blank = true;
    for (int32_t row = 0; row < height; ++row) {
        starts[row] = position;
        if (size - position >= repeatBytes && GetValue(data + position, 4) == wholeRow &&
            repeatBytes <= room) {
            blank = blank && !ValueMakesTile(GetValue(data + position + 4, bytes), channel);
            position += repeatBytes;
        } else {
            blank = false;
            for (int64_t column = 0; column < width;) {
                if (size - position < 4)
                    return false;
                const uint32_t word = GetValue(data + position, 4);
                position += 4;
                const int64_t n = word & ~kLiteralRun;
                if (n > width - column)
                    return false;
                column += n;
                const int64_t value = (word & kLiteralRun) ? n * bytes : bytes;
                if (size - position < value)
                    return false;
                position += value;
            }
            if (position - starts[row] > room)
                return false;
        }
        if (blankTileRows && ((row + 1) % CPaintCellMap::kTileSize == 0 || row + 1 == height)) {
            blankTileRows[row / CPaintCellMap::kTileSize] = blank;
            blank = true;
            // The rows found so far, and their tile rows' marks, for a decoder that
            // follows; the last row's end is known only with the rows after it.
            if (found && row + 1 < height)
                found->store(row + 1, std::memory_order_release);
        }
    }
    starts[height] = position;
    return true;
}

// The most bytes a run-length row of a plane held in memory may take: as much as
// the block-by-block decoder's buffer would hold of the left bytes.
inline int64_t RunRowRoom(int64_t width, int64_t left)
{
    return std::min<int64_t>(int64_t(48) * width, std::max<int64_t>(left, 16));
}

// Whether a run-length plane's body of exactly size bytes is height copies of one
// row coded as a single repeat over the whole width (an empty or evenly filled
// plane): one compare of the body with itself a row further on proves every row
// after the first checked one. The row's value then goes in value.
bool IsUniformRunPlane(const uint8_t* data, int64_t size, int64_t width, int32_t height, int32_t channel,
                       int64_t room, uint32_t& value)
{
    const int64_t repeatBytes = 4 + PaintCellChannelBytes(channel);
    if (size != repeatBytes * height || repeatBytes > room || GetValue(data, 4) != uint32_t(width))
        return false;
    if (std::memcmp(data, data + repeatBytes, size_t(size - repeatBytes)) != 0)
        return false;
    value = GetValue(data + 4, PaintCellChannelBytes(channel));
    return true;
}

// Decodes the checked rows [first, last) of a plane straight into the tiles, run
// by run, as the streamed reader does: a repeat fills its cells, or passes over
// absent tiles when its value makes none.
template <int32_t Channel>
void DecodeRunRowsOf(CPaintCellNav& nav, const uint8_t* data, const int64_t* starts, int32_t width,
                     int32_t first, int32_t last)
{
    constexpr int32_t bytes = PaintCellChannelBytes(Channel);
    for (int32_t row = first; row < last; ++row) {
        const uint8_t* at = data + starts[row];
        nav.MoveTo(0, row);
        for (int32_t column = 0; column < width;) {
            const uint32_t word = GetValue(at, 4);
            at += 4;
            const int32_t n = int32_t(word & ~kLiteralRun);
            if (word & kLiteralRun) {
                WriteChannelValuesOf<Channel>(nav, at, n);
                at += int64_t(n) * bytes;
            } else {
                RepeatChannelValueOf<Channel>(nav, GetValue(at, bytes), n);
                at += bytes;
            }
            column += n;
        }
    }
}

// Where the decoding of one checked run-length row stands: the next word, and the
// cells left of the run under way. No defaults: a band's store of them is left
// unset until its rows are reached.
struct sRunCursor
{
    const uint8_t* at;
    int32_t left;
    bool literal;
    uint32_t value;

    // Reads the next run's word, and a repeat's value.
    void Next(int32_t bytes)
    {
        const uint32_t word = GetValue(at, 4);
        at += 4;
        left = int32_t(word & ~kLiteralRun);
        literal = (word & kLiteralRun) != 0;
        if (!literal) {
            value = GetValue(at, bytes);
            at += bytes;
        }
    }
};

// Decodes the next count cells of a row from its cursor into the channel, from the
// navigator's position on; runs may go on past them into the next call.
template <int32_t Channel>
void DecodeRunSpan(CPaintCellNav& nav, sRunCursor& cursor, int32_t count)
{
    constexpr int32_t bytes = PaintCellChannelBytes(Channel);
    while (count > 0) {
        if (cursor.left == 0) {
            cursor.Next(bytes);
            continue;
        }
        const int32_t n = std::min(cursor.left, count);
        if (cursor.literal) {
            WriteChannelValuesOf<Channel>(nav, cursor.at, n);
            cursor.at += int64_t(n) * bytes;
        } else {
            RepeatChannelValueOf<Channel>(nav, cursor.value, n);
        }
        cursor.left -= n;
        count -= n;
    }
}

// One row of a tile in the five planes, each channel's values side by side.
struct sTileRowValues
{
    uint32_t colour[CPaintCellMap::kTileSize];
    uint16_t thickness[CPaintCellMap::kTileSize];
    uint16_t wetness[CPaintCellMap::kTileSize];
    uint8_t shine[CPaintCellMap::kTileSize];
    uint8_t finish[CPaintCellMap::kTileSize];
};

// Decodes the next count values of a row from its cursor into out, one value of
// the channel's size each; runs may go on past them into the next call.
template <int32_t Channel, typename T>
void DecodeRunValues(sRunCursor& cursor, int32_t count, T* out)
{
    constexpr int32_t bytes = PaintCellChannelBytes(Channel);
    static_assert(sizeof(T) == size_t(bytes));
    while (count > 0) {
        if (cursor.left == 0) {
            cursor.Next(bytes);
            continue;
        }
        const int32_t n = std::min(cursor.left, count);
        if (cursor.literal) {
            std::memcpy(out, cursor.at, size_t(n) * bytes);
            cursor.at += int64_t(n) * bytes;
        } else {
            std::fill_n(out, n, T(cursor.value));
        }
        out += n;
        cursor.left -= n;
        count -= n;
    }
}

// Passes over the next count values of a row without storing them; whether one of
// them makes a tile. A repeat is looked at once, however long it is.
template <int32_t Channel>
bool SkipRunValues(sRunCursor& cursor, int32_t count)
{
    constexpr int32_t bytes = PaintCellChannelBytes(Channel);
    uint32_t any = 0;
    while (count > 0) {
        if (cursor.left == 0) {
            cursor.Next(bytes);
            continue;
        }
        const int32_t n = std::min(cursor.left, count);
        if (cursor.literal) {
            for (int32_t i = 0; i < n; ++i)
                any |= GetValue(cursor.at + int64_t(i) * bytes, bytes);
            cursor.at += int64_t(n) * bytes;
        } else {
            any |= cursor.value;
        }
        cursor.left -= n;
        count -= n;
    }
    // Only the colour's alpha byte makes a tile; any other channel's value but 0.
    return Channel == 0 ? (any >> 24) != 0 : any != 0;
}

// Decodes the next span values of every plane's row into values; when check is
// set, whether one of them makes a tile. A checked row that makes none is only
// passed over (an empty painting's rows cost a look at each run, not a fill).
inline bool DecodeTileRow(sRunCursor* const* cursors, int32_t r, int32_t span, sTileRowValues& values,
                          bool check)
{
    if (check) {
        sRunCursor ahead[5] = {cursors[0][r], cursors[1][r], cursors[2][r], cursors[3][r], cursors[4][r]};
        const bool makes = SkipRunValues<0>(ahead[0], span) || SkipRunValues<1>(ahead[1], span) ||
                           SkipRunValues<2>(ahead[2], span) || SkipRunValues<3>(ahead[3], span) ||
                           SkipRunValues<4>(ahead[4], span);
        if (!makes) {
            for (int32_t c = 0; c < 5; ++c)
                cursors[c][r] = ahead[c];
            return false;
        }
    }
    DecodeRunValues<0>(cursors[0][r], span, values.colour);
    DecodeRunValues<1>(cursors[1][r], span, values.thickness);
    DecodeRunValues<2>(cursors[2][r], span, values.wetness);
    DecodeRunValues<3>(cursors[3][r], span, values.shine);
    DecodeRunValues<4>(cursors[4][r], span, values.finish);
    return check;
}

// Stores a decoded row into span consecutive cells, each cell's ten bytes at once.
// Colour words before the tile's first one that covers anything (seen still false)
// are stored as 0, as a tile made at that cell never received them.
inline void StoreTileRow(sTileRowValues& values, int32_t span, bool& seen, CPaintCell* cells)
{
    if (!seen) {
        int32_t i = 0;
        while (i < span && (values.colour[i] >> 24) == 0)
            values.colour[i++] = 0;
        seen = i < span;
    }
    auto* out = reinterpret_cast<uint8_t*>(cells);
    int32_t i = 0;
#if defined(__SSE2__)
    // Eight cells at a time: the colour words beside the interleaved thickness and
    // wetness make each cell's first eight bytes, shine beside finish its last two.
    for (; i + 8 <= span; i += 8, out += 8 * sizeof(CPaintCell)) {
        const __m128i colour0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values.colour + i));
        const __m128i colour1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values.colour + i + 4));
        const __m128i thickness = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values.thickness + i));
        const __m128i wetness = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values.wetness + i));
        const __m128i shine = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values.shine + i));
        const __m128i finish = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values.finish + i));
        const __m128i wet0 = _mm_unpacklo_epi16(thickness, wetness);
        const __m128i wet1 = _mm_unpackhi_epi16(thickness, wetness);
        const __m128i low[4] = {_mm_unpacklo_epi32(colour0, wet0), _mm_unpackhi_epi32(colour0, wet0),
                                _mm_unpacklo_epi32(colour1, wet1), _mm_unpackhi_epi32(colour1, wet1)};
        alignas(16) uint16_t high[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(high), _mm_unpacklo_epi8(shine, finish));
        for (int32_t k = 0; k < 4; ++k) {
            uint8_t* pair = out + 2 * k * sizeof(CPaintCell);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pair), low[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pair + sizeof(CPaintCell)),
                             _mm_unpackhi_epi64(low[k], low[k]));
            std::memcpy(pair + 8, high + 2 * k, 2);
            std::memcpy(pair + sizeof(CPaintCell) + 8, high + 2 * k + 1, 2);
        }
    }
#endif
    for (; i < span; ++i, out += sizeof(CPaintCell)) {
        const uint64_t low = uint64_t(values.colour[i]) | uint64_t(values.thickness[i]) << 32 |
                             uint64_t(values.wetness[i]) << 48;
        const uint16_t high = uint16_t(values.shine[i] | values.finish[i] << 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 2);
    }
}

// Copies a whole tile row of cells built in row into a new tile's row at out. Where
// out is aligned to 16 bytes, as a tile's rows are, the row goes out in streaming
// stores: a new tile's memory is not read before it is written, so the stores need
// not fetch the lines, and its bytes are not read again during the load (the
// caller fences before the tiles are used).
inline void StreamTileRow(const CPaintCell* row, CPaintCell* out)
{
    constexpr size_t bytes = size_t(CPaintCellMap::kTileRowBytes);
#if defined(__SSE2__)
    static_assert(bytes % 16 == 0);
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        const auto* from = reinterpret_cast<const __m128i*>(row);
        auto* to = reinterpret_cast<__m128i*>(out);
        for (size_t i = 0; i < bytes / 16; ++i)
            _mm_stream_si128(to + i, _mm_loadu_si128(from + i));
        return;
    }
#endif
    std::memcpy(out, row, bytes);
}

void DecodeRunRows(CPaintCellNav& nav, const uint8_t* data, const int64_t* starts, int32_t width,
                   int32_t channel, int32_t first, int32_t last)
{
    WithChannel(channel,
                [&](auto c) { DecodeRunRowsOf<decltype(c)::value>(nav, data, starts, width, first, last); });
}

} // namespace

int32_t CPaintCellMap::CountRepeat(const uint32_t* values, int32_t column, int32_t width, int32_t channel)
{
    if (column >= width - 1)
        return 1;
    int32_t n = 1;
    while (column + n < width && SameValue(values[column], values[column + n], channel))
        ++n;
    return n;
}

int32_t CPaintCellMap::CountLiteral(const uint32_t* values, int32_t column, int32_t width, int32_t channel)
{
    // A literal ends with the first cell of a pair of equal neighbours; the pair's
    // second cell starts the next run.
    int32_t n = 1;
    while (column + n < width && !SameValue(values[column + n - 1], values[column + n], channel))
        ++n;
    return n;
}

int64_t CPaintCellMap::EstimatePlaneSize(int32_t channel, int32_t& runLength)
{
    runLength = 0;
    const int32_t bytes = PaintCellChannelBytes(channel);
    if (bytes == 0)
        return 0;
    const int32_t width = GetWidth(), height = GetHeight();
    const int64_t raw = int64_t(width) * height * bytes;
    if (width <= 8 || height <= 8)
        return raw + 16;
    CMemBlockT<uint32_t> values{uint32_t(width)};
    if (!values.data)
        return raw + 16;

    // The run-length form, given up as soon as it cannot be the cheaper one.
    CPaintCellNav nav(this);
    int64_t total = 16;
    for (int32_t row = 0; row < height; ++row) {
        if (!(raw - bytes > total))
            return raw + 16;
        ReadChannelRow(nav, row, channel, values.data);
        const bool finished = SegmentRow(values.data, width, channel, [&](bool repeat, int32_t, int32_t n) {
            if (repeat) {
                if (!(raw - 2 > total))
                    return false;
                total += 4 + bytes;
            } else {
                if (!(raw - int64_t(n) * bytes - 2 > total))
                    return false;
                total += 4 + int64_t(n) * bytes;
            }
            return true;
        });
        if (!finished)
            return raw + 16;
    }
    if (!(raw - 10 > total))
        return raw + 16;
    runLength = 1;
    return total;
}

error CPaintCellMap::WritePlaneRows(fCMemFile* out, CPaintCellNav& nav, int32_t channel, int32_t width,
                                    int32_t firstRow, int32_t rowCount, int32_t raw)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
    // A row codes to at most 8 bytes a cell plus one run word.
    CMemBlockT<uint32_t> values{uint32_t(width)};
    CMemBlock coded{uint32_t(std::min<int64_t>(int64_t(width) * 8 + 8, UINT32_MAX))};
    if (!values.data || !coded.data)
        return kErrOutOfMemory;
    for (int32_t row = firstRow; row < firstRow + rowCount; ++row) {
        ReadChannelRow(nav, row, channel, values.data);
        uint8_t* at = coded.data;
        if (raw) {
            for (int32_t x = 0; x < width; ++x)
                at = PutValue(at, values.data[x], bytes);
        } else {
            SegmentRow(values.data, width, channel, [&](bool repeat, int32_t column, int32_t n) {
                if (repeat) {
                    at = PutValue(at, uint32_t(n), 4);
                    at = PutValue(at, values.data[column], bytes);
                } else {
                    at = PutValue(at, uint32_t(n) | kLiteralRun, 4);
                    for (int32_t i = 0; i < n; ++i)
                        at = PutValue(at, values.data[column + i], bytes);
                }
                return true;
            });
        }
        error err = out->WriteBytes(coded.data, at - coded.data);
        if (err)
            return err;
    }
    return kNoErr;
}

error CPaintCellMap::WritePlane(fCStream* stream, int32_t channel, int32_t raw)
{
    if (!stream || PaintCellChannelBytes(channel) == 0)
        return kErrBadParam;
    const int32_t width = GetWidth(), height = GetHeight();
    error err = stream->WriteLong(width);
    if (!err)
        err = stream->WriteLong(height);
    if (!err)
        err = stream->WriteLong(channel);
    if (!err)
        err = stream->WriteLong(raw ? 0 : 1);
    if (err || width <= 0 || height <= 0)
        return err;

    fCMemFile block;
    int32_t blockRows = 0;
    if (!ChoosePlaneBlock(width, INT64_MAX, blockRows,
                          [&](int64_t room) { return block.AddSize(room) == kNoErr; }))
        return kErrOutOfMemory;
    CPaintCellNav nav(this);
    for (int32_t row = 0; row < height;) {
        const int32_t rows = height - row >= blockRows ? blockRows : 1;
        block.SetFilePos(0);
        err = WritePlaneRows(&block, nav, channel, width, row, rows, raw);
        if (!err)
            err = stream->WriteBytes(block.GetData(), block.GetFilePos());
        if (err)
            return err;
        row += rows;
    }
    return kNoErr;
}

error CPaintCellMap::ReadRawPlaneRows(fCStream* stream, CMemBlock& buffer, CPaintCellNav& nav,
                                      int32_t channel, int32_t width, int32_t firstRow, int32_t rowCount)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
    const int64_t wanted = int64_t(rowCount) * width * bytes;
    if (wanted > int64_t(buffer.GetByteCount()))
        return kErrBadParam;
    int64_t read = 0;
    error err = stream->ReadBytes(buffer.data, wanted, read);
    if (err)
        return err;
    if (read != wanted)
        return kErrStreamReadWrite;
    const uint8_t* at = buffer.data;
    for (int32_t row = firstRow; row < firstRow + rowCount; ++row, at += int64_t(width) * bytes) {
        nav.MoveTo(0, row);
        WriteChannelValues(nav, at, width, channel);
    }
    return kNoErr;
}

error CPaintCellMap::DecodeRuns(sPlaneBytes& in, CPaintCellNav& nav, int32_t channel, int32_t& row,
                                int64_t& consumed)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
    const int64_t width = GetWidth();
    const int32_t height = GetHeight();
    while (row < height) {
        // Only whole rows count: a row cut by the end of the bytes is decoded again
        // from its start in the next pass.
        consumed = in.position;
        nav.MoveTo(0, row);
        for (int64_t column = 0; column < width;) {
            if (in.size - in.position < 4)
                return kNoErr;
            const uint32_t word = GetValue(in.data + in.position, 4);
            in.position += 4;
            const int64_t n = word & ~kLiteralRun;
            // Tested before the column moves, so no count can wrap past the row's end.
            if (n > width - column)
                return kErrStreamReadWrite;
            column += n;
            if (word & kLiteralRun) {
                if (in.size - in.position < n * bytes)
                    return kNoErr;
                WriteChannelValues(nav, in.data + in.position, int32_t(n), channel);
                in.position += n * bytes;
            } else {
                if (in.size - in.position < bytes)
                    return kNoErr;
                const uint32_t value = GetValue(in.data + in.position, bytes);
                in.position += bytes;
                RepeatChannelValue(nav, value, int32_t(n), channel);
            }
        }
        ++row;
    }
    consumed = in.position;
    return kNoErr;
}

error CPaintCellMap::ReadPlane(fCStream* stream, int32_t channel, int32_t resize)
{
    if (!stream)
        return kErrBadParam;
    int32_t width = 0, height = 0, planeChannel = -1, runLength = 0;
    error err = stream->ReadLong(width);
    if (!err)
        err = stream->ReadLong(height);
    if (err)
        return err;
    if (width < 8 || height < 8)
        return kErrStreamReadWrite;
    if (resize) {
        // The size comes from the file: it passes the picture limit before any slot is made.
        if (int64_t(width) * height > GetImagePixelLimit())
            return kErrOutOfMemory;
        err = SetSize(width, height);
        if (err)
            return err;
    } else if (width != GetWidth() || height != GetHeight()) {
        return kErrStreamReadWrite;
    }
    err = stream->ReadLong(planeChannel);
    if (err)
        return err;
    const int32_t bytes = PaintCellChannelBytes(planeChannel);
    if (planeChannel != channel || bytes == 0)
        return kErrStreamReadWrite;
    err = stream->ReadLong(runLength);
    if (err)
        return err;

    // Never more buffer than the stream still holds.
    int64_t position = stream->GetFilePos();
    const int64_t left = std::max<int64_t>(stream->Length() - position, 0);
    CPaintCellNav nav(this);
    CMemBlock buffer;

    auto* memory = dynamic_cast<fCMemFile*>(stream);
    const uint8_t* data = memory && memory->GetData() ? memory->GetData() + position : nullptr;
    const int32_t tileRows = (height + kTileSize - 1) / kTileSize;
    if (!runLength) {
        if (int64_t(width) * height * bytes > left)
            return kErrStreamReadWrite;
        // Raw rows in memory are written where they lie, a band of tile rows per worker.
        if (data) {
            const int64_t rowBytes = int64_t(width) * bytes;
            ParallelRows(tileRows, [&](int32_t begin, int32_t end) {
                CPaintCellNav band(this);
                for (int32_t row = begin * kTileSize; row < std::min(height, end * kTileSize); ++row) {
                    band.MoveTo(0, row);
                    WriteChannelValues(band, data + row * rowBytes, width, planeChannel);
                }
            });
            return stream->SetFilePos(position + rowBytes * height);
        }
        int32_t blockRows = 0;
        const int64_t rowBytes = int64_t(width) * bytes;
        if (!ChoosePlaneBlock(width, left, blockRows,
                              [&](int64_t room) { return buffer.Resize(uint32_t(room), 0) != 0; }))
            return kErrOutOfMemory;
        for (int32_t row = 0; row < height;) {
            const int32_t rows =
                height - row >= blockRows && blockRows * rowBytes <= int64_t(buffer.count) ? blockRows : 1;
            err = ReadRawPlaneRows(stream, buffer, nav, planeChannel, width, row, rows);
            if (err)
                return err;
            row += rows;
        }
        return kNoErr;
    }

    // A plane in memory is decoded where it lies, a band of tile rows per worker: the
    // bands make and fill tiles of their own.
    if (data) {
        CMemBlockT<int64_t> starts{uint32_t(height) + 1};
        const int64_t room = RunRowRoom(width, left);
        if (starts.data && FindRunRows(data, left, width, height, planeChannel, room, starts.data, nullptr)) {
            std::atomic<bool> failed{false};
            ParallelRows(tileRows, [&](int32_t begin, int32_t end) {
                CPaintCellNav band(this);
                DecodeRunRows(band, data, starts.data, width, planeChannel, begin * kTileSize,
                              std::min(height, end * kTileSize));
                if (band.HasFailed())
                    failed.store(true);
            });
            if (failed.load())
                return kErrOutOfMemory;
            return stream->SetFilePos(position + starts.data[height]);
        }
    }

    int32_t blockRows = 0;
    if (!ChoosePlaneBlock(width, std::max<int64_t>(left, 16), blockRows,
                          [&](int64_t room) { return buffer.Resize(uint32_t(room), 0) != 0; }))
        return kErrOutOfMemory;
    const int64_t room = int64_t(buffer.count);
    for (int32_t row = 0; row < height;) {
        int64_t read = 0;
        const error readErr = stream->ReadBytes(buffer.data, room, read);
        const bool ended = readErr != kNoErr || read < room;
        sPlaneBytes in{buffer.data, std::max<int64_t>(read, 0), 0};
        int64_t consumed = 0;
        err = DecodeRuns(in, nav, planeChannel, row, consumed);
        if (err)
            return err;
        if (consumed <= 0)
            return kErrStreamReadWrite;
        position += consumed;
        err = stream->SetFilePos(position);
        if (err)
            return err;
        if (ended)
            break;
    }
    return kNoErr;
}

error CPaintCellMap::ReadPlanesInMemory(const sPlaneSpan* planes, int32_t count, bool& taken)
{
    taken = false;
    if (!planes || count <= 0 || count > 5)
        return kNoErr;
    struct sPlan
    {
        const uint8_t* rows = nullptr;
        bool runLength = false;
        // A run-length plane's rows: at row × stride when every row is the same one
        // repeat, else at their starts.
        int64_t stride = 0;
        CMemBlockT<int64_t> starts;
        // Per tile row, whether all its rows in this plane are one repeat of a value
        // that makes no tile.
        CMemBlockT<uint8_t> blank;
    } plan[5];
    int32_t width = 0, height = 0;
    // Every check ReadPlane makes, before anything is written: any doubt leaves
    // the planes to it. The headers are checked here; the rows of the run-length
    // planes are found below, a plane per worker.
    bool findRows = false;
    for (int32_t c = 0; c < count; ++c) {
        const sPlaneSpan& plane = planes[c];
        if (!plane.data || plane.size < 16 || plane.left < plane.size)
            return kNoErr;
        const int32_t w = int32_t(GetValue(plane.data, 4)), h = int32_t(GetValue(plane.data + 4, 4));
        const int32_t channel = int32_t(GetValue(plane.data + 8, 4));
        const int32_t runLength = int32_t(GetValue(plane.data + 12, 4));
        if (w < 8 || h < 8 || int64_t(w) * h > GetImagePixelLimit() || channel != c ||
            (c > 0 && (w != width || h != height)))
            return kNoErr;
        width = w;
        height = h;
        const int32_t bytes = PaintCellChannelBytes(c);
        const int64_t body = plane.size - 16;
        plan[c].rows = plane.data + 16;
        plan[c].runLength = runLength != 0;
        if (!runLength) {
            if (int64_t(width) * height * bytes != body)
                return kNoErr;
            continue;
        }
        if (!plan[c].blank.Resize(uint32_t((height + kTileSize - 1) / kTileSize), 0))
            return kNoErr;
        // A plane of one row code over and over is proven in one compare, here.
        uint32_t value = 0;
        if (IsUniformRunPlane(plan[c].rows, body, width, height, c, RunRowRoom(width, plane.left - 16),
                              value)) {
            plan[c].stride = 4 + bytes;
            std::memset(plan[c].blank.data, ValueMakesTile(value, c) ? 0 : 1, plan[c].blank.count);
            continue;
        }
        findRows = true;
    }
    // Each plane's rows are found on its own: the walk is the one serial pass over
    // the bytes, and the planes do not depend on each other.
    const auto FindRows = [&](int32_t c, std::atomic<int32_t>* found) {
        sPlan& p = plan[c];
        const int64_t body = planes[c].size - 16, left = planes[c].left - 16;
        return FindRunRows(p.rows, left, width, height, c, RunRowRoom(width, left), p.starts.data,
                           p.blank.data, found) &&
               p.starts.data[height] == body;
    };
    for (int32_t c = 0; c < count; ++c)
        if (plan[c].runLength && !plan[c].stride && !plan[c].starts.Resize(uint32_t(height) + 1, 0))
            return kNoErr;
    // A map of the planes' size without tiles (a layer being loaded) needs no change
    // before its tiles are made, and deleting them gives it back as it was: its tile
    // rows are then decoded as soon as every plane's rows over them are found,
    // beside the finding of the rows below, and dropped if a plane is not whole.
    const bool overlap =
        findRows && mSized && width == GetWidth() && height == GetHeight() && mPool.GetBlocksOut() == 0;
    if (findRows && !overlap) {
        std::atomic<bool> whole{true};
        ParallelRows(count, [&](int32_t begin, int32_t end) {
            for (int32_t c = begin; c < end; ++c)
                if (plan[c].runLength && !plan[c].stride && !FindRows(c, nullptr))
                    whole.store(false);
        });
        if (!whole.load())
            return kNoErr;
    }
    if (!overlap && SetSize(width, height))
        return kNoErr;
    taken = !overlap;

    // Each tile sees the writes it would get plane after plane: all of plane 0's
    // rows in it, then plane 1's, and so on. A band of tile rows is decoded a tile
    // at a time, each row of each plane resuming where it stopped at the tile to the
    // left, so a tile's cells stay in the cache through all the planes. A raw row is
    // read as one literal run.
    //
    // A whole tile of the five planes that the map lacks is made only when a value
    // in it makes one, as the writes would make it; it is then written whole, so its
    // block is not cleared first. Other tiles take the writes one by one.
    const int32_t tileRows = (height + kTileSize - 1) / kTileSize;
    const auto BlankTileRow = [&](int32_t tileRow) {
        for (int32_t c = 0; c < count; ++c)
            if (!plan[c].runLength || !plan[c].blank.data[tileRow])
                return false;
        return true;
    };
    // A map without tiles that the planes leave empty (an empty painting) is done.
    if (!overlap && mPool.GetBlocksOut() == 0) {
        int32_t tileRow = 0;
        while (tileRow < tileRows && BlankTileRow(tileRow))
            ++tileRow;
        if (tileRow == tileRows)
            return kNoErr;
    }
    std::atomic<bool> failed{false};
    const int32_t tileColumns = (width + kTileSize - 1) / kTileSize;
    // New tiles' rows are streamed out when several threads decode: their freshly
    // cleared huge pages together overflow the cache, so plain stores would fetch
    // each line again. One thread's page stays in the cache while its tiles are
    // written, and is written in place.
    const bool stream = CWorkerPool::GetThreadCount() > 1;
    const int32_t perRow = GetTilesPerRow();
    // With overlap, the job's first count items find the planes' rows (in order, so
    // they are under way before any tile row waits for them) and the rest decode the
    // tile rows; found[c] is the rows of plane c found so far.
    std::atomic<int32_t> found[kPlanes];
    std::atomic<bool> whole{true};
    for (int32_t c = 0; c < kPlanes; ++c)
        found[c].store(c < count && plan[c].runLength && !plan[c].stride ? 0 : height);
    const int32_t finders = overlap ? count : 0;
    ParallelRows(finders + tileRows, [&](int32_t begin, int32_t end) {
        for (; begin < end && begin < finders; ++begin)
            if (found[begin].load(std::memory_order_relaxed) < height) {
                if (!FindRows(begin, &found[begin]))
                    whole.store(false);
                found[begin].store(height, std::memory_order_release);
            }
        if (begin == end)
            return;
        CPaintCellNav nav(this);
        // The cursors of the tile rows of every plane, and one row of decoded values.
        sRunCursor store[kPlanes][kTileSize];
        sRunCursor* cursors[kPlanes] = {store[0], store[1], store[2], store[3], store[4]};
        sTileRowValues values;
        // A whole row of a new tile, built here when it is streamed out.
        alignas(64) CPaintCell row[kTileSize];
        for (int32_t tileRow = begin - finders; tileRow < end - finders; ++tileRow) {
            const int32_t first = tileRow * kTileSize, rows = std::min(height - first, kTileSize);
            // The rows of this tile row are found (checked) in every plane before it
            // is decoded.
            for (int32_t c = 0; c < finders; ++c) {
                const int32_t need = first + rows;
                while (found[c].load(std::memory_order_acquire) < need &&
                       whole.load(std::memory_order_relaxed))
                    std::this_thread::yield();
            }
            if (!whole.load(std::memory_order_relaxed))
                break;
            // A tile row that stays empty (every row of an empty painting) is passed
            // over at once, as its rows were marked when they were found.
            if (BlankTileRow(tileRow)) {
                int32_t column = 0;
                while (column < tileColumns && !PeekTile(tileRow * perRow + column))
                    ++column;
                if (column == tileColumns)
                    continue;
            }
            for (int32_t c = 0; c < count; ++c) {
                const sPlan& p = plan[c];
                const int64_t rowBytes = int64_t(width) * PaintCellChannelBytes(c);
                for (int32_t r = 0; r < rows; ++r)
                    cursors[c][r] = !p.runLength ? sRunCursor{p.rows + (first + r) * rowBytes, width, true, 0}
                                    : p.stride   ? sRunCursor{p.rows + (first + r) * p.stride, 0, false, 0}
                                                 : sRunCursor{p.rows + p.starts.data[first + r], 0, false, 0};
            }
            for (int32_t tileColumn = 0; tileColumn < tileColumns; ++tileColumn) {
                const int32_t x = tileColumn * kTileSize, span = std::min(width - x, kTileSize);
                const int32_t slot = tileRow * perRow + tileColumn;
                if (count == kPlanes && !PeekTile(slot)) {
                    // Rows before the first that makes the tile hold nothing but
                    // values that store as 0; they are cleared when it is made.
                    CPaintCellTile* tile = nullptr;
                    bool seen = false, lost = false;
                    int32_t blank = 0;
                    for (int32_t r = 0; r < rows; ++r) {
                        const bool makes = DecodeTileRow(cursors, r, span, values, !tile && !lost);
                        if (lost || (!tile && !makes)) {
                            ++blank;
                            continue;
                        }
                        if (!tile) {
                            tile = CreateTile(slot, false);
                            if (!tile) {
                                failed.store(true);
                                lost = true;
                                continue;
                            }
                            std::memset(tile->GetCells(), 0, size_t(blank) * kTileRowBytes);
                        }
                        CPaintCell* cells = tile->GetCells() + r * kTileSize;
                        CPaintCell* built = stream ? row : cells;
                        StoreTileRow(values, span, seen, built);
                        // Cells of an edge tile beyond the map stay empty.
                        if (span < kTileSize)
                            std::memset(built + span, 0, size_t(kTileSize - span) * sizeof(CPaintCell));
                        if (stream)
                            StreamTileRow(row, cells);
                    }
                    if (tile && rows < kTileSize)
                        std::memset(tile->GetCells() + rows * kTileSize, 0,
                                    size_t(kTileSize - rows) * kTileRowBytes);
                    continue;
                }
                for (int32_t c = 0; c < count; ++c)
                    WithChannel(c, [&](auto ch) {
                        for (int32_t r = 0; r < rows; ++r) {
                            nav.MoveTo(x, first + r);
                            DecodeRunSpan<decltype(ch)::value>(nav, cursors[c][r], span);
                        }
                    });
            }
        }
#if defined(__SSE2__)
        // The streamed rows are in memory before the band is seen done.
        _mm_sfence();
#endif
        // A tile that could not be made lost its paint: the load fails rather than
        // showing less than the file holds.
        if (nav.HasFailed())
            failed.store(true);
    });
    if (!whole.load()) {
        // A plane not found whole: the tiles made go, and ReadPlane reads the planes.
        DeleteTiles();
        return kNoErr;
    }
    taken = true;
    return failed.load() ? kErrOutOfMemory : kNoErr;
}

// ---- planes coded into memory ----

void CPaintCellPlaneCoder::CodeBand(CPaintCellMap& map, int32_t band, const bool* code, bool raw,
                                    const int64_t* limit, std::atomic<int64_t>* planeBytes)
{
    const int32_t width = mWidth;
    const int32_t first = band * mBandRows;
    const int32_t last = std::min(mHeight, first + mBandRows);
    // Every channel's row is split out of the cells in one pass, into the band's
    // value rows, each at its channel's width.
    bool rows = true;
    for (int32_t channel = 0; channel < kPlaneCount; ++channel) {
        sBand& out = mBands[channel][band];
        rows = rows && (out.values.count >= uint32_t(width) || out.values.Resize(uint32_t(width), 0));
    }
    bool coding[kPlaneCount] = {};
    for (int32_t channel = 0; channel < kPlaneCount; ++channel) {
        if (!code[channel])
            continue;
        sBand& out = mBands[channel][band];
        out.size = 0;
        out.over = false;
        out.err = kNoErr;
        if (first >= last)
            continue;
        if (!rows) {
            out.err = kErrOutOfMemory;
            continue;
        }
        coding[channel] = true;
    }
    void* values[kPlaneCount];
    for (int32_t channel = 0; channel < kPlaneCount; ++channel)
        values[channel] = mBands[channel][band].values.data;
    CPaintCellNav nav(&map);
    for (int32_t row = first; row < last; ++row) {
        bool any = false;
        for (int32_t channel = 0; channel < kPlaneCount; ++channel) {
            if (!coding[channel])
                continue;
            sBand& out = mBands[channel][band];
            const int32_t bytes = PaintCellChannelBytes(channel);
            // A row codes to at most 8 bytes a cell plus one run word.
            const int64_t rowRoom = raw ? int64_t(width) * bytes : int64_t(width) * 8 + 8;
            // The bands of a plane count their bytes together, so that a run-length
            // try ends, in all of them, once it is known to lose: the bands then hold
            // little more than the raw plane would.
            if (!raw && planeBytes[channel].load(std::memory_order_relaxed) >= limit[channel]) {
                out.over = true;
                coding[channel] = false;
                continue;
            }
            if (out.size + rowRoom > int64_t(out.bytes.count)) {
                // The first growth asks for the band's raw bytes at once: untouched
                // room costs no memory, and a block grown step by step is copied at
                // each step.
                const int64_t rawBand = int64_t(last - first) * width * bytes + rowRoom;
                const int64_t wanted = std::max<int64_t>(
                    out.size + rowRoom, out.bytes.count ? int64_t(out.bytes.count) * 3 / 2 : rawBand);
                const int64_t capped =
                    std::min<int64_t>(wanted, raw ? int64_t(last - first) * rowRoom : wanted);
                if (capped > int64_t(UINT32_MAX) || !out.bytes.Resize(uint32_t(capped), 0)) {
                    out.err = kErrOutOfMemory;
                    coding[channel] = false;
                    continue;
                }
            }
            any = true;
        }
        if (!any)
            return;
        nav.MoveTo(0, row);
        nav.ReadSpans(width, [&values](const CPaintCell* cells, int32_t x, int32_t n) {
            SplitPaintCells(cells, n, static_cast<uint32_t*>(values[0]) + x,
                            static_cast<uint16_t*>(values[1]) + x, static_cast<uint16_t*>(values[2]) + x,
                            static_cast<uint8_t*>(values[3]) + x, static_cast<uint8_t*>(values[4]) + x);
        });
        for (int32_t channel = 0; channel < kPlaneCount; ++channel) {
            if (!coding[channel])
                continue;
            sBand& out = mBands[channel][band];
            uint8_t* at = out.bytes.data + out.size;
            if (raw) {
                const size_t rowBytes = size_t(width) * size_t(PaintCellChannelBytes(channel));
                std::memcpy(at, values[channel], rowBytes);
                at += rowBytes;
            } else {
                at = CodeRunLengthRow(channel, values[channel], width, at);
            }
            const int64_t rowBytes = (at - out.bytes.data) - out.size;
            out.size += rowBytes;
            if (!raw)
                planeBytes[channel].fetch_add(rowBytes, std::memory_order_relaxed);
        }
    }
}

error CPaintCellPlaneCoder::Code(CPaintCellMap& map, bool workers)
{
    mWidth = map.GetWidth();
    mHeight = map.GetHeight();
    mBandRows = std::max(1, (mHeight + kBands - 1) / kBands);
    if (mWidth <= 0 || mHeight <= 0) {
        for (int32_t c = 0; c < kPlaneCount; ++c) {
            mPlaneSize[c] = 16;
            mRunLength[c] = 0;
        }
        return kNoErr;
    }
    // The run-length form is chosen, as EstimatePlaneSize chooses it, when with its
    // header it comes to less than the raw rows' bytes less 10 (and never for a side
    // of 8 cells or less): a band that reaches that alone ends the run-length try.
    int64_t raw[kPlaneCount];
    bool tryRuns[kPlaneCount];
    for (int32_t c = 0; c < kPlaneCount; ++c) {
        raw[c] = int64_t(mWidth) * mHeight * PaintCellChannelBytes(c);
        tryRuns[c] = mWidth > 8 && mHeight > 8;
    }
    std::atomic<int64_t> planeBytes[kPlaneCount];
    for (std::atomic<int64_t>& bytes : planeBytes)
        bytes.store(0);
    int64_t limits[kPlaneCount];
    for (int32_t c = 0; c < kPlaneCount; ++c)
        limits[c] = raw[c] - 26;
    const auto codeAll = [&](bool rawPass) {
        bool code[kPlaneCount];
        bool anyPlane = false;
        for (int32_t c = 0; c < kPlaneCount; ++c) {
            code[c] = tryRuns[c] != rawPass;
            anyPlane = anyPlane || code[c];
        }
        if (!anyPlane)
            return;
        const auto codeBands = [&](int32_t begin, int32_t end) {
            for (int32_t band = begin; band < end; ++band)
                CodeBand(map, band, code, rawPass, limits, planeBytes);
        };
        if (workers)
            ParallelRows(kBands, codeBands);
        else
            codeBands(0, kBands);
    };
    codeAll(false);
    for (int32_t c = 0; c < kPlaneCount; ++c) {
        if (!tryRuns[c])
            continue;
        int64_t total = 16;
        for (const sBand& band : mBands[c]) {
            if (band.err)
                return band.err;
            tryRuns[c] = tryRuns[c] && !band.over;
            total += band.size;
        }
        if (!(raw[c] - 10 > total))
            tryRuns[c] = false;
        mRunLength[c] = tryRuns[c] ? 1 : 0;
        mPlaneSize[c] = tryRuns[c] ? total : raw[c] + 16;
    }
    codeAll(true);
    for (int32_t c = 0; c < kPlaneCount; ++c) {
        if (tryRuns[c])
            continue;
        for (const sBand& band : mBands[c])
            if (band.err)
                return band.err;
        mRunLength[c] = 0;
        mPlaneSize[c] = raw[c] + 16;
    }
    return kNoErr;
}

error CPaintCellPlaneCoder::WritePlane(fCStream* stream, int32_t channel) const
{
    if (!stream || channel < 0 || channel >= kPlaneCount)
        return kErrBadParam;
    error err = stream->WriteLong(mWidth);
    if (!err)
        err = stream->WriteLong(mHeight);
    if (!err)
        err = stream->WriteLong(channel);
    if (!err)
        err = stream->WriteLong(mRunLength[channel]);
    if (err || mWidth <= 0 || mHeight <= 0)
        return err;
    for (const sBand& band : mBands[channel])
        if (band.size > 0)
            if ((err = stream->WriteBytes(band.bytes.data, band.size)))
                return err;
    return kNoErr;
}
