#pragma once

#include <cstdint>

#include "Fennik/Files/fCStream.h"

// The text of one resource reads from little-endian on, and a byte-order mark inside
// it holds only to its end: the stream's text byte order is put back afterwards, so
// that a mark in one resource never changes how the resources after it read.
class CTextByteOrderScope
{
public:
    explicit CTextByteOrderScope(fCStream* stream) : mStream(stream), mSaved(stream->GetBigEndianText())
    {
        stream->SetBigEndianText(0);
    }
    ~CTextByteOrderScope() { mStream->SetBigEndianText(mSaved); }
    CTextByteOrderScope(const CTextByteOrderScope&) = delete;
    CTextByteOrderScope& operator=(const CTextByteOrderScope&) = delete;

private:
    fCStream* mStream;
    int32_t mSaved;
};
