/*
 * Loads one text from a resource chunk found by number or by name. Both lookups end in ReadBody,
 * which reads the line at the position the lookup left the stream at, and the static makers wrap
 * this in a newly allocated object.
 */
#include "Fennik/Text/CText.h"

#include <utility>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Text/TextByteOrderScope.h"

namespace {

// The type of key picks the GetFromRes overload. A failed load deletes the object here, so callers
// never see a half-loaded text.
template <typename Key>
CText* NewText(const Key& key, fCStream* stream, CResourceIndex* index)
{
    CText* text = new CText;
    if (text && text->GetFromRes(key, stream, index) != kNoErr) {
        delete text;
        return nullptr;
    }
    return text;
}

} // namespace

error CText::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    error err = LocateResourceChunk(this, mType, id, stream, index);
    return err ? err : ReadBody(stream);
}

error CText::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    error err = LocateResourceChunkByName(this, mType, name, stream, index);
    return err ? err : ReadBody(stream);
}

error CText::ReadBody(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    CTextByteOrderScope byteOrder(stream);
    fCString line;
    // Reading into a local keeps mText untouched until the whole line has arrived.
    error err = stream->ReadString(line);
    if (err) {
        ReportError(kErrResourceRead, "Error reading CText string.");
        return err;
    }
    mText = std::move(line);
    return kNoErr;
}

CText* CText::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewText(id, stream, index);
}

CText* CText::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewText(name, stream, index);
}
