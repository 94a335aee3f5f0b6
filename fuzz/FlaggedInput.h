#pragma once

// The input of the fuzz targets whose first byte chooses the stream: with bit 0 set a
// stream that reads text by lines, as a file does, else a memory stream; the rest of
// the input is the data.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"

class FlaggedInput
{
public:
    // False (nothing to do) for an input without data or one TakeInput refuses.
    bool Take(const uint8_t* data, size_t size)
    {
        if (size < 1 || !TakeInput(mBlock, data + 1, size - 1))
            return false;
        mReadsLines = data[0] & 1;
        if (mReadsLines)
            mLineStream.emplace(&mBlock);
        else
            mMemory.emplace(&mBlock);
        return true;
    }
    bool ReadsLines() const { return mReadsLines; }
    fCStream& Stream() { return mReadsLines ? static_cast<fCStream&>(*mLineStream) : *mMemory; }

private:
    CMemBlock mBlock;
    bool mReadsLines = false;
    std::optional<fCMemFile> mMemory;
    std::optional<LineMemStream> mLineStream;
};
