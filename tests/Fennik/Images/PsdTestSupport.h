#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"

// The colour a merged picture stores for straight colour c under partial alpha a:
// blended with white.
inline uint32_t MatteWithWhite(uint32_t c, uint32_t a)
{
    return a == 0 || a == 255 ? c : (c * a + 255 * (255 - a) + 127) / 255;
}

// How far a colour read back from a merged picture may be from the straight colour
// written: the 8-bit rounding of the blend, magnified by 255 / alpha.
inline int MatteTolerance(uint32_t a)
{
    return a == 0 || a == 255 ? 0 : int(255 / (2 * a)) + 1;
}

// Whether two 32-bit pixels (alpha in the high byte) match within MatteTolerance.
inline bool SameWithinMatte(uint32_t got, uint32_t want)
{
    if ((got >> 24) != (want >> 24))
        return false;
    const int tolerance = MatteTolerance(want >> 24);
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

inline void PutBE16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void PutBE32(Bytes& b, uint32_t v)
{
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}

inline void PutBytes(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// The CRC-32 of PNG chunks and zip files.
inline uint32_t Crc32(const uint8_t* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline uint32_t GetBE16(const Bytes& b, size_t at)
{
    return uint32_t(b.at(at) << 8 | b.at(at + 1));
}

inline uint32_t GetBE32(const Bytes& b, size_t at)
{
    return GetBE16(b, at) << 16 | GetBE16(b, at + 2);
}

// A Photoshop document put together field by field, so that tests can damage any part.
struct PsdDoc
{
    uint32_t signature = 0x38425053; // "8BPS"
    uint32_t version = 1;
    uint32_t channels = 3;
    int32_t rows = 1;
    int32_t columns = 1;
    uint32_t depth = 8;
    uint32_t mode = 3;
    Bytes colourModeData;
    Bytes resources;
    Bytes layerAndMask; // the section's content, without its length
    uint32_t compression = 0;
    Bytes data; // after the compression field

    Bytes Build() const
    {
        Bytes b;
        PutBE32(b, signature);
        PutBE16(b, version);
        b.insert(b.end(), 6, 0);
        PutBE16(b, channels);
        PutBE32(b, uint32_t(rows));
        PutBE32(b, uint32_t(columns));
        PutBE16(b, depth);
        PutBE16(b, mode);
        PutBE32(b, uint32_t(colourModeData.size()));
        PutBytes(b, colourModeData);
        PutBE32(b, uint32_t(resources.size()));
        PutBytes(b, resources);
        PutBE32(b, uint32_t(layerAndMask.size()));
        PutBytes(b, layerAndMask);
        PutBE16(b, compression);
        PutBytes(b, data);
        return b;
    }
};

// A layer and mask section holding count minimal layer records (no channels, no
// extra blocks), then whatever extra bytes follow the records.
inline Bytes LayerSection(int16_t count, const Bytes& recordExtra = {})
{
    Bytes info;
    PutBE16(info, uint16_t(count));
    const int32_t n = count < 0 ? -count : count;
    for (int32_t i = 0; i < n; ++i) {
        PutBE32(info, 0);
        PutBE32(info, 0);
        PutBE32(info, 1);
        PutBE32(info, 1);
        PutBE16(info, 0);
        PutBE32(info, 0x3842494D); // "8BIM"
        PutBE32(info, 0x6E6F726D); // "norm"
        info.insert(info.end(), {255, 0, 0, 0});
        Bytes extra;
        PutBE32(extra, 0);
        PutBE32(extra, 0);
        extra.insert(extra.end(), {0, 0, 0, 0}); // an empty name
        PutBytes(extra, recordExtra);
        PutBE32(info, uint32_t(extra.size()));
        PutBytes(info, extra);
    }
    Bytes section;
    PutBE32(section, uint32_t(info.size()));
    PutBytes(section, info);
    PutBE32(section, 0); // global layer mask
    return section;
}

// ---- ImageMagick, for cross-checks with another program ----------------------------

// The full path of a program on PATH, or empty.
inline std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::filesystem::path candidate = std::filesystem::path(list.substr(start, end - start)) / name;
        std::error_code ec;
        if (!candidate.empty() && std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// Runs a command line through the shell and returns its standard output; status
// receives the exit status.
inline std::string RunCommand(const std::string& command, int& status)
{
    std::random_device random;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("velmora_cmd_" + std::to_string(random()) + ".txt");
    status = std::system((command + " > '" + out.string() + "' 2>/dev/null").c_str());
    std::string text = ReadFileText(out);
    std::filesystem::remove(out);
    return text;
}
