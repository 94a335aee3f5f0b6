// Text conversion and numbers: our Mac OS Roman tables against the C library's
// iconv ("MACINTOSH", which differs from Unicode's mapping only at 0xC6 and 0xF0,
// bytes the input here avoids), and our locale-free number readers and writers
// against std::from_chars, strtof and std::to_chars on the same texts.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMacRoman.h"

namespace {

// Every byte but 0, 0xC6 and 0xF0, over and over: a mix of ASCII and accented text.
std::string MacRomanInput(size_t n)
{
    std::string text;
    for (size_t i = 0; text.size() < n; ++i) {
        // Runs from 1 to 255 and round again: i = 254 gives 255 and i = 255 gives 1, so 0 never
        // appears.
        uint8_t b = uint8_t(i % 255 + 1);
        // The loop counts bytes added, not bytes tried, so skipping these two still gives exactly
        // n bytes. One full round adds 253.
        if (b != 0xC6 && b != 0xF0)
            text += char(b);
    }
    return text;
}

class Iconv
{
public:
    // Takes the target encoding first and the source second, in iconv_open's own order. The object
    // holds the descriptor until its destructor closes it.
    Iconv(const char* to, const char* from) : mCd(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(mCd); }
    size_t Convert(const char* in, size_t n, char* out, size_t room)
    {
        // iconv's signature wants a non-const pointer, though it only reads the input.
        char* src = const_cast<char*>(in);
        char* dst = out;
        // A call without buffers puts the descriptor back in its initial state, so no conversion
        // depends on the one before.
        iconv(mCd, nullptr, nullptr, nullptr, nullptr);
        // Moves src and dst forward and counts n and room down. Those are this method's own
        // copies, so the caller's sizes don't change, and dst - out is the number of bytes
        // written.
        iconv(mCd, &src, &n, &dst, &room);
        return size_t(dst - out);
    }

private:
    iconv_t mCd;
};

void MacRomanToUtf16Ours(benchmark::State& state)
{
    std::string text = MacRomanInput(size_t(state.range(0)));
    fCString s;
    for (auto _ : state) {
        s.SetFromSystemText(text.data(), int32_t(text.size()));
        // Makes the result count as used, so the compiler can't drop the conversion.
        benchmark::DoNotOptimize(s.data);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void MacRomanToUtf16Iconv(benchmark::State& state)
{
    std::string text = MacRomanInput(size_t(state.range(0)));
    // Each input byte becomes one two-byte unit, so 4,095 bytes need 8,190, with 16 to spare.
    std::vector<char> out(text.size() * 2 + 16);
    // Opened once outside the loop, so the cost of opening isn't timed. Naming the byte order also
    // keeps iconv from writing a byte order mark.
    Iconv cd("UTF-16LE", "MACINTOSH");
    for (auto _ : state) {
        size_t n = cd.Convert(text.data(), text.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void Utf16ToMacRomanOurs(benchmark::State& state)
{
    fCString s;
    std::string text = MacRomanInput(size_t(state.range(0)));
    // The UTF-16 input is made by our own converter before timing starts, and the iconv benchmark
    // below gets its input the same way.
    s.SetFromSystemText(text.data(), int32_t(text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ToSystemText());
    // Counts Mac Roman bytes, not the UTF-16 bytes read, so the rates of both directions use the
    // same measure.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void Utf16ToMacRomanIconv(benchmark::State& state)
{
    fCString s;
    std::string text = MacRomanInput(size_t(state.range(0)));
    s.SetFromSystemText(text.data(), int32_t(text.size()));
    std::vector<char> out(text.size() + 16);
    Iconv cd("MACINTOSH", "UTF-16LE");
    for (auto _ : state) {
        // The length is in 16-bit units and iconv wants bytes, hence the doubling. The units are
        // read as they lie in memory, which must be low byte first to match "UTF-16LE".
        size_t n =
            cd.Convert(reinterpret_cast<const char*>(s.data), size_t(s.length) * 2, out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

// Covers one digit, negative numbers and 2147483647, the largest int32_t.
const char* const kIntegers[] = {"0", "42", "-17", "123456", "2147483647", "-99999", "7", "31337"};
const char* const kFloats[] = {"0.5", "-2.25", "1234.5678", "1e-3", "3.4028235e38", "0.1", "42", "-0.000123"};

// Builds the strings ahead of the timed loop, so only the parsing is measured.
std::vector<fCString> Strings(const char* const* texts, size_t n)
{
    std::vector<fCString> out;
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(texts[i]);
    return out;
}

void ToLongOurs(benchmark::State& state)
{
    std::vector<fCString> texts = Strings(kIntegers, std::size(kIntegers));
    for (auto _ : state)
        for (const fCString& s : texts)
            benchmark::DoNotOptimize(s.ToLong());
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}

void ToLongFromChars(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* t : kIntegers) {
            int32_t v = 0;
            // from_chars needs the end of the text, so strlen is part of the timed work. It leaves
            // v alone on failure, which is why v starts at 0 for each text.
            std::from_chars(t, t + std::strlen(t), v);
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kIntegers)));
}

void ToFloatOurs(benchmark::State& state)
{
    std::vector<fCString> texts = Strings(kFloats, std::size(kFloats));
    for (auto _ : state)
        for (const fCString& s : texts)
            benchmark::DoNotOptimize(s.ToFloat());
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}

void ToFloatFromChars(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* t : kFloats) {
            double v = 0;
            // Parses to double and narrows to float afterwards, so the result has the same type as
            // in the other float readers.
            std::from_chars(t, t + std::strlen(t), v);
            benchmark::DoNotOptimize(float(v));
        }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kFloats)));
}

// strtof finds the end of the number itself, so no strlen is needed here. It follows the C
// locale's decimal point.
void ToFloatStrtof(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* t : kFloats)
            benchmark::DoNotOptimize(std::strtof(t, nullptr));
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kFloats)));
}

// The same eight numbers as kFloats, in the same order, for the writing direction.
const float kValues[] = {0.5f, -2.25f, 1234.5678f, 1e-3f, 3.4028235e38f, 0.1f, 42.0f, -0.000123f};

void FromFloatOurs(benchmark::State& state)
{
    fCString s;
    for (auto _ : state)
        for (float v : kValues) {
            s.FromFloat(v);
            benchmark::DoNotOptimize(s.data);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kValues)));
}

void FromFloatToChars(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state)
        for (float v : kValues) {
            // General format with precision 6 matches "%g": 1234.5678 becomes 1234.57. No
            // terminating zero is written, so r.ptr marks the end of the text.
            auto r = std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::general, 6);
            benchmark::DoNotOptimize(r.ptr);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kValues)));
}

void FromFloatSnprintf(benchmark::State& state)
{
    // Ample for six significant digits with sign and exponent, such as -0.000123 or 3.40282e+38.
    char buffer[64];
    for (auto _ : state)
        for (float v : kValues)
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%g", double(v)));
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kValues)));
}

} // namespace

// The argument is the input length in bytes, read through state.range(0). At 64 the input is just
// bytes 1 to 64, all ASCII; at 4,095 it goes round sixteen times and includes the accented
// letters.
BENCHMARK(MacRomanToUtf16Ours)->Arg(64)->Arg(4095);
BENCHMARK(MacRomanToUtf16Iconv)->Arg(64)->Arg(4095);
BENCHMARK(Utf16ToMacRomanOurs)->Arg(64)->Arg(4095);
BENCHMARK(Utf16ToMacRomanIconv)->Arg(64)->Arg(4095);
BENCHMARK(ToLongOurs);
BENCHMARK(ToLongFromChars);
BENCHMARK(ToFloatOurs);
BENCHMARK(ToFloatFromChars);
BENCHMARK(ToFloatStrtof);
BENCHMARK(FromFloatOurs);
BENCHMARK(FromFloatToChars);
BENCHMARK(FromFloatSnprintf);
