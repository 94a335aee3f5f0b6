// A 10,000-entry string table with names: loading it, then 10^6 lookups by id and
// by name, beside std::unordered_map peers that parse the same bytes and answer the
// same questions (a copy of the text, as GetString returns one).
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "tests/support/TestStreams.h"

namespace {

constexpr int32_t kEntries = 10000;
constexpr int32_t kLookups = 1000000;
// Above the largest int32_t (2147483647), so ids have to stay unsigned throughout; the last one,
// 3000009999, still fits 32 bits.
constexpr uint32_t kFirstID = 3000000000u;

std::u16string NameOf(int32_t i)
{
    std::string n = std::to_string(i);
    return u"VL3_Key_" + std::u16string(n.begin(), n.end());
}

std::u16string TextOf(int32_t i)
{
    std::string n = std::to_string(i);
    // The peers' lookups cut the text at the bar, so entry 42 gives "Text number 42".
    return u"Text number " + std::u16string(n.begin(), n.end()) + u"|variant";
}

void PutLine(std::vector<uint8_t>& bytes, const std::u16string& line)
{
    for (char16_t u : line) {
        bytes.push_back(uint8_t(u));
        bytes.push_back(uint8_t(u >> 8));
    }
    // A line ends with LF and then CR, the reverse of the usual order. PeerTable::Load stops at
    // the LF and skips the two bytes after it, so the two must change together.
    bytes.insert(bytes.end(), {0x0A, 0, 0x0D, 0});
}

const std::vector<uint8_t>& TableBytes()
{
    // Built once, on the first call, and then shared by reference. A record is the id with its low
    // byte first, four zero bytes, the name line and the text line. Entry 0 takes 8 + 22 + 46 = 76
    // bytes, and its id 0xB2D05E00 is stored as 00 5E D0 B2.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        for (int32_t i = 0; i < kEntries; ++i) {
            uint32_t id = kFirstID + uint32_t(i);
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(id >> (8 * k)));
            b.insert(b.end(), 4, 0);
            PutLine(b, NameOf(i));
            PutLine(b, TextOf(i));
        }
        return b;
    }();
    return bytes;
}

// The same records parsed straight from the bytes into two hash maps; the first
// record of a key stays, as in the table's first-wins mode.
struct PeerTable
{
    std::unordered_map<uint32_t, std::u16string> byID;
    // Holds the id rather than the text, so a lookup by name goes through both maps.
    std::unordered_map<std::u16string, uint32_t> byName;

    void Load(const std::vector<uint8_t>& bytes)
    {
        size_t at = 0;
        // Reads one line at the shared position `at` and leaves it at the start of the next, so
        // the calls must follow the order of the record. Input that ends without an LF gives the
        // units read so far.
        auto line = [&]() {
            std::u16string s;
            while (at + 1 < bytes.size()) {
                char16_t u = char16_t(bytes[at] | (bytes[at + 1] << 8));
                at += 2;
                if (u == u'\n') {
                    at += 2; // the CR
                    break;
                }
                s += u;
            }
            return s;
        };
        while (at + 8 <= bytes.size()) {
            uint32_t id;
            // Copies the id in the machine's own byte order, which matches the stored bytes on a
            // little-endian machine. The step of 8 also passes the four zero bytes.
            std::memcpy(&id, bytes.data() + at, 4);
            at += 8;
            std::u16string name = line();
            std::u16string text = line();
            // emplace leaves an existing key alone, which keeps the first record. One without a
            // name can still be found by id.
            byID.emplace(id, text);
            if (!name.empty())
                byName.emplace(std::move(name), id);
        }
    }
};

// Lookup keys in a scattered order, the same for every run.
std::vector<int32_t> LookupOrder()
{
    std::vector<int32_t> order(kLookups);
    uint32_t x = 12345;
    for (int32_t& k : order) {
        // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because they
        // repeat after short periods in such a generator. The first x is 87628868, which gives
        // 342300 and so key 2300. Keys lie in 0 to kEntries - 1 and may repeat.
        x = x * 1664525u + 1013904223u;
        k = int32_t((x >> 8) % kEntries);
    }
    return order;
}

struct Fixture
{
    // The block comes before the stream because members are initialised in this order and the
    // stream is given the block's address. That address also ties the fixture to its place, so it
    // must not be copied or moved.
    CMemBlock block{uint32_t(TableBytes().size()), 0};
    LineMemStream stream{&block};
    fCStringTable table{1};
    PeerTable peer;
    std::vector<int32_t> order = LookupOrder();
    std::vector<fCString> names;
    std::vector<std::u16string> peerNames;

    Fixture()
    {
        std::memcpy(block.data, TableBytes().data(), TableBytes().size());
        table.Load(&stream, fCStringTable::kFirstWins);
        peer.Load(TableBytes());
        for (int32_t i = 0; i < kEntries; ++i) {
            // Both sides' keys are made beforehand, so the lookups by name do not time the
            // building of strings for them.
            names.emplace_back(NameOf(i).c_str());
            peerNames.push_back(NameOf(i));
        }
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void StringTableLoad(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        fCStringTable table(1);
        table.Load(&f.stream, fCStringTable::kFirstWins);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void UnorderedMapLoad(benchmark::State& state)
{
    for (auto _ : state) {
        PeerTable peer;
        peer.Load(TableBytes());
        benchmark::DoNotOptimize(peer.byID.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void StringTableByID(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (int32_t k : f.order) {
            fCString text = f.table.GetString(kFirstID + uint32_t(k), 0);
            benchmark::DoNotOptimize(text.GetText());
        }
    }
    // With 10^6 lookups in an iteration, each reported millisecond stands for one nanosecond per
    // lookup.
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void UnorderedMapByID(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (int32_t k : f.order) {
            auto it = f.peer.byID.find(kFirstID + uint32_t(k));
            // The iterator needs no check against end(), since every key in the order was loaded.
            std::u16string text = it->second.substr(0, it->second.find(u'|'));
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void StringTableByName(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (int32_t k : f.order) {
            fCString text = f.table.GetString(f.names[size_t(k)], 0);
            benchmark::DoNotOptimize(text.GetText());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void UnorderedMapByName(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (int32_t k : f.order) {
            auto it = f.peer.byName.find(f.peerNames[size_t(k)]);
            // A reference, so that the only text copied is the part before the bar.
            const std::u16string& whole = f.peer.byID.find(it->second)->second;
            std::u16string text = whole.substr(0, whole.find(u'|'));
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

} // namespace

BENCHMARK(StringTableLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(StringTableByID)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapByID)->Unit(benchmark::kMillisecond);
BENCHMARK(StringTableByName)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapByName)->Unit(benchmark::kMillisecond);
