#pragma once

// The memory stream of the fuzz targets whose readers take text from a file.

#include "Fennik/Files/fCMemFile.h"

// A memory stream that reads text by lines, as the file stream does.
class LineStream : public fCMemFile
{
public:
    explicit LineStream(CMemBlock* block) : fCMemFile(block) { mKind = kFileStream; }
    error ReadString(fCString& text) override
    {
        return mTextAsAscii ? ReadAsciiString(text) : ReadUnicodeLine(text);
    }
    error ReadAsciiString(fCString& text) override { return ReadByteLine(text); }
};
