// fCString beside std::u16string on the same inputs: appending, finding and replacing.

#include <string>

#include <benchmark/benchmark.h>

#include "Fennik/Core/fCString.h"

namespace {

// A text of `n` units of words and spaces with no 'Q' in it, ending in "needle".
std::u16string MakeText(int n)
{
    // One copy is 57 units long and holds "fox" once, at unit 16, which the replacing benchmarks
    // look for. It has no "needle", so a search for that runs to the end.
    const std::u16string words = u"the quick brown fox jumps over a lazy dog while painting ";
    std::u16string text;
    while (int(text.size()) < n)
        text += words;
    // For n = 64, two copies make 114 units, cut to 64, and "needle" then covers units 58 to 63. n
    // must be at least 6, or size() - 6 wraps round and replace throws.
    text.resize(size_t(n));
    text.replace(text.size() - 6, 6, u"needle");
    return text;
}

// ---- appending one unit at a time ----

void AppendUnit_fCString(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        // Starting empty in every iteration puts the growth of the buffer from nothing into the
        // time, along with the string's destruction.
        fCString s;
        for (int i = 0; i < n; ++i)
            s += char16_t(u'a' + (i & 15));
        benchmark::DoNotOptimize(s.data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void AppendUnit_u16string(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < n; ++i)
            s += char16_t(u'a' + (i & 15));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- appending words ----

void AppendWord_fCString(benchmark::State& state)
{
    const int n = int(state.range(0));
    const fCString word(u"brush ");
    for (auto _ : state) {
        fCString s;
        for (int i = 0; i < n; ++i)
            s.Append(word);
        benchmark::DoNotOptimize(s.data);
    }
    // Items are words of 6 units here: n = 4096 builds 24576 units, so this rate does not compare
    // with the one for single units.
    state.SetItemsProcessed(state.iterations() * n);
}

void AppendWord_u16string(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::u16string word(u"brush ");
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < n; ++i)
            s += word;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- finding a pattern at the end of a text ----

void Find_fCString(benchmark::State& state)
{
    const std::u16string text = MakeText(int(state.range(0)));
    const fCString s(text.c_str()), needle(u"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Find(0, needle));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

void Find_u16string(benchmark::State& state)
{
    const std::u16string text = MakeText(int(state.range(0)));
    const std::u16string needle(u"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(needle));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

// A unit that does not occur: the scan over the whole text.
void FindUnit_fCString(benchmark::State& state)
{
    const std::u16string text = MakeText(int(state.range(0)));
    const fCString s(text.c_str()), q(u"Q");
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Find(0, q));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

// The peer takes the overload for a single char16_t, where the fCString side passes a string of
// one unit.
void FindUnit_u16string(benchmark::State& state)
{
    const std::u16string text = MakeText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(u'Q'));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

// ---- replacing every occurrence ----

// The std::u16string peer: the usual find-and-replace loop.
size_t ReplaceAll(std::u16string& s, const std::u16string& find, const std::u16string& with)
{
    size_t count = 0;
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again. Turning "fox fox" into "ox ox" matches at 0, then at 3 in "ox fox", and
    // counts 2. The pattern must not be empty: it would match at every position and the loop would
    // not end.
    for (size_t at = s.find(find); at != std::u16string::npos; at = s.find(find, at + with.size())) {
        s.replace(at, find.size(), with);
        ++count;
    }
    return count;
}

// kGrow picks a replacement 5 units longer than "fox" or one that is 1 shorter. A text of 4096
// units has 72 matches, so it ends at 4456 or 4024 units.
template <bool kGrow>
void Replace_fCString(benchmark::State& state)
{
    const std::u16string text = MakeText(int(state.range(0)));
    const fCString original(text.c_str()), find(u"fox"), with(kGrow ? u"hedgehog" : u"ox");
    for (auto _ : state) {
        // Replacing changes s in place, so each iteration needs a fresh copy that still has its
        // matches; the copying stays out of the time.
        state.PauseTiming();
        fCString s(original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Replace(find, with));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

template <bool kGrow>
void Replace_u16string(benchmark::State& state)
{
    const std::u16string original = MakeText(int(state.range(0)));
    const std::u16string find(u"fox"), with(kGrow ? u"hedgehog" : u"ox");
    for (auto _ : state) {
        state.PauseTiming();
        std::u16string s(original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReplaceAll(s, find, with));
    }
    // The rate counts the text before replacing, so growing and shrinking runs are measured
    // against the same number of bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(original.size() * 2));
}

} // namespace

BENCHMARK(AppendUnit_fCString)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(AppendUnit_u16string)->Arg(64)->Arg(4096)->Arg(262144);
// The argument counts words here, not units: 65536 words make 393216 units.
BENCHMARK(AppendWord_fCString)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(AppendWord_u16string)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(Find_fCString)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(Find_u16string)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(FindUnit_fCString)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(FindUnit_u16string)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK_TEMPLATE(Replace_fCString, false)->Arg(4096)->Arg(262144);
BENCHMARK_TEMPLATE(Replace_u16string, false)->Arg(4096)->Arg(262144);
BENCHMARK_TEMPLATE(Replace_fCString, true)->Arg(4096)->Arg(262144);
BENCHMARK_TEMPLATE(Replace_u16string, true)->Arg(4096)->Arg(262144);
