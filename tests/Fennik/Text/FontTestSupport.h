#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/FontLibrary.h"
#include "tests/support/FakeResources.h"
#include "tests/support/ResourceBytes.h"

// The installed Nimbus Sans faces (scripts/setup installs them).
inline const std::string kNimbusFolder = "/usr/share/fonts/opentype/urw-base35/";

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 'font' payload: the size, then the bytes.
inline Bytes FontPayload(const Bytes& file)
{
    Bytes payload;
    AppendLong(payload, uint32_t(file.size()));
    payload.insert(payload.end(), file.begin(), file.end());
    return payload;
}

inline Bytes NimbusRegular()
{
    static const Bytes bytes = ReadBytes(kNimbusFolder + "NimbusSans-Regular.otf");
    return bytes;
}

// The application's resources with a font resource file of its own; the font
// library runs for the object's lifetime.
class FontResources : public FakeResources
{
public:
    explicit FontResources(const Bytes& fontFile) : FakeResources(Bytes(), false)
    {
        mStarted = platform::StartFontLibrary();
        EXPECT_TRUE(mStarted);
        Load(fontStream, fontFile);
        EXPECT_EQ(ReadResourceIndex(&fontIndex, &fontStream), kNoErr);
        fontStream.Rewind();
    }
    ~FontResources()
    {
        // The fonts close their faces before the library stops.
        for (CResourcePool& pool : mPools)
            pool.DeleteAll();
        platform::StopFontLibrary();
    }
    fCStream* GetFontResourceStream() override { return &fontStream; }
    CResourceIndex* GetFontResourceIndex() override { return &fontIndex; }

    LineMemStream fontStream;
    CResourceIndex fontIndex;
    bool mStarted = false;
};
