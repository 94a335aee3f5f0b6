#pragma once

#include <cstdint>

#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CResourceIndex;
class fCStream;

constexpr uint32_t kTextResourceType = FourCC("text");

// One UTF-16 text out of a 'text' resource. The payload is one line as
// fCStream::ReadString reads it (the packer ends it with a 0 unit); what the reader
// returns is the text, a trailing line feed included.
class CText : public fCResourceObject
{
public:
    CText() { mType = kTextResourceType; }
    ~CText() override = default;

    // Finds the chunk by the loading rules of fResourceChunks.h and reads its text.
    // kErrBadParam without a stream, kErrResourceNotFound without the chunk, else as ReadBody.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);

    // Reads the text at the stream's position. A failed read reports kErrResourceRead
    // and answers the stream's code; the text is then unchanged.
    error ReadBody(fCStream* stream);

    // A new text loaded by GetFromRes, or null (nothing left behind). The caller owns it.
    static CText* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CText* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                 CResourceIndex* index = nullptr);

    fCString mText; // its owners read and replace it directly
};
