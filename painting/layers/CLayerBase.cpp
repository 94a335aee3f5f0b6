/*
 * Holds the shared behaviour of layer-list entries: their size and properties, the tagged record
 * that stores them, and the compositing of groups row by row. The writers funnel into one property
 * block, whose length is worked out before its items go out. Reading walks the items and hands
 * each payload to the virtual ReadRecord, so a derived layer can add tags without a walk of its
 * own. Group compositing needs the list visited from the bottom up, because an end marker leaves
 * state in its header that the header uses later. The preview settings are one global shared by
 * the layers; changing opacity or visibility raises its redraw flag.
 */
#include "painting/layers/CLayerBase.h"

#include <string>
#include <vector>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Files/fTaggedItems.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/LayerBlendKernels.h"

sLayerPreviewSettings gLayerPreviewSettings;

namespace {

// The five fixed items after the name: blend mode, height combine, visible,
// opacity and kind, 16 bytes each.
constexpr int64_t kFixedItemsBytes = 5 * 16;

// The text of an item of length bytes: UTF-16 units up to a 0 unit or the item's
// end. A name written to a file has no 0 unit, and the reader decodes records from
// memory copies, whose ReadString would run on into the next items.
error ReadItemText(fCStream* stream, int64_t length, fCString& text)
{
    // In this mode ReadString decides where the text ends, and length is not used.
    if (stream->GetReadWriteTextAsAscii())
        return stream->ReadString(text);
    // Checked before the buffer is allocated, so a damaged length cannot ask for more memory than
    // the stream has bytes left.
    if (length < 0 || length > stream->Length() - stream->GetFilePos())
        return kErrStreamReadWrite;
    // An odd last byte cannot form a UTF-16 unit and is left unread: a length of 7 reads 6 bytes.
    // ReadItems seeks to the next item by itself, so the leftover byte does no harm.
    std::vector<uint8_t> bytes(size_t(length & ~int64_t(1)));
    if (!bytes.empty())
        if (error err = stream->ReadBytes(bytes.data(), int64_t(bytes.size())))
            return err;
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first whatever the host's byte order: 0x41 0x00 gives 0x0041, the letter A.
        const char16_t unit = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    text = fCString(units.c_str());
    return kNoErr;
}

} // namespace

CLayerBase::CLayerBase() = default;

CLayerBase::~CLayerBase() = default;

// Accepts any message and does nothing; an entry that reacts to messages overrides this, as CLayer
// does.
error CLayerBase::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return kNoErr;
}

error CLayerBase::ResizeCells(const sResizeRequest& request)
{
    // SetSize is virtual, so a derived layer's own sizing runs here.
    return SetSize(request.width, request.height);
}

// Leaves info.spare as the caller had it. The opacity and visibility given are those after the
// enclosing groups, not the entry's own.
void CLayerBase::GetInfo(CLayerInfo& info) const
{
    info.kind = mKind;
    info.depth = mDepth;
    info.groupIndex = mGroupIndex;
    info.effectiveOpacity = mEffectiveOpacity;
    info.expanded = mExpanded;
    info.effectiveVisible = mEffectiveVisible;
}

void CLayerBase::SetInfo(const CLayerInfo& info)
{
    mDepth = info.depth;
    mGroupIndex = info.groupIndex;
    mEffectiveOpacity = info.effectiveOpacity;
    mExpanded = info.expanded;
    mEffectiveVisible = info.effectiveVisible;
}

void CLayerBase::SetOpacity(float opacity)
{
    mOpacity = LayerFraction(opacity);
    // Raised even when the value stays the same.
    gLayerPreviewSettings.layersChanged = 1;
}

void CLayerBase::SetVisible(int32_t visible)
{
    mVisible = visible != 0 ? 1 : 0;
    gLayerPreviewSettings.layersChanged = 1;
}

error CLayerBase::SetSize(int32_t width, int32_t height)
{
    // Must come before the casts below, which would turn -1 into a width of 4294967295.
    if (width < 0 || height < 0)
        return kErrBadParam;
    if (!mGroupRow.Resize(uint32_t(width), 1))
        return kErrOutOfMemory;
    // Stored only once the row has its new length, so a failed resize keeps the old width and
    // height together.
    mHeight = uint32_t(height);
    return kNoErr;
}

error CLayerBase::CopyFrom(CLayerBase* other)
{
    if (!other || other->GetKind() != GetKind())
        return kErrBadParam;
    // Sized first, so a failure leaves the properties below untouched. They are then assigned
    // directly, which, unlike SetOpacity and SetVisible, does not raise layersChanged.
    if (error err = SetSize(other->GetWidth(), other->GetHeight()))
        return err;
    mOpacity = other->mOpacity;
    mVisible = other->mVisible;
    mBlendMode = other->mBlendMode;
    mHeightCombine = other->mHeightCombine;
    return kNoErr;
}

error CLayerBase::WritePropertyBlock(fCStream* stream, int32_t fixed)
{
    if (!stream)
        return kErrBadParam;
    // Cuts the layer's own name, not a copy, so writing a record can change the layer.
    if (mName.GetLength() > kLayerNameMaxLength)
        mName = mName.Left(kLayerNameMaxLength);
    // The length precedes the items in the stream, so it is computed from the name here and must
    // change together with the items written below. Each item has a 12-byte header, a 4-byte tag
    // and an 8-byte length. A 4-character name without terminator takes 24 bytes; the unpadded
    // block is 24 + 80 = 104, the fixed one 24 + 504 + 80 = 608.
    const int64_t n = mName.GetLength();
    const int64_t terminator = stream->TerminatesText() ? 2 : 0;
    const int64_t nameItem = 12 + 2 * (n + 2) + terminator;
    const int64_t padding = fixed ? 12 + 2 * (kLayerNameMaxLength - n) : 0;
    const int64_t length = nameItem + padding + kFixedItemsBytes;

    // Only the paint kind gets the paint tag; group headers and end markers share the other one,
    // and the kind item tells them apart.
    error err = stream->WriteULong(mKind == kLayerKindPaint ? kTagPaintLayerBlock : kTagGroupLayerBlock);
    if (!err)
        err = stream->WriteLongLong(length);
    if (err)
        return err;
    // Taken after the block's own header, which length does not count.
    const int64_t start = stream->GetFilePos();
    err = WriteTaggedString(stream, kTagLayerName, mName);
    if (!err && fixed) {
        // Zero units up to 250 characters, so every fixed block has one size; a
        // 250-character name gets an item with an empty payload.
        err = stream->WriteULong(kTagLayerNamePadding);
        if (!err)
            err = stream->WriteLongLong(2 * (kLayerNameMaxLength - n));
        static const uint8_t kZeros[2 * kLayerNameMaxLength] = {};
        if (!err && n < kLayerNameMaxLength)
            err = stream->WriteBytes(kZeros, 2 * (kLayerNameMaxLength - n));
    }
    if (!err)
        err = WriteTaggedLong(stream, kTagLayerBlendMode, int32_t(mBlendMode));
    if (!err)
        err = WriteTaggedLong(stream, kTagLayerHeightCombine, int32_t(mHeightCombine));
    if (!err)
        err = WriteTaggedLong(stream, kTagLayerVisible, int32_t(mVisible));
    if (!err)
        err = WriteTaggedFloat(stream, kTagLayerOpacity, mOpacity);
    if (!err)
        err = WriteTaggedLong(stream, kTagLayerKind, mKind);
    if (err)
        return err;
    return stream->GetFilePos() - start == length ? kNoErr : kErrStreamReadWrite;
}

error CLayerBase::WriteRecord(fCStream* stream, int32_t, fCProgress*)
{
    return WritePropertyBlock(stream, 0);
}

error CLayerBase::WriteFixedRecord(fCStream* stream)
{
    return WritePropertyBlock(stream, 1);
}

error CLayerBase::WriteShortRecord(fCStream* stream)
{
    // The fixed form keeps the block's size independent of the name's length.
    return WritePropertyBlock(stream, 1);
}

error CLayerBase::ReadItems(fCStream* stream, int64_t byteCount, fCProgress* progress)
{
    if (!stream)
        return kErrBadParam;
    // A record without a blend mode item therefore ends with mode 0 instead of keeping the layer's
    // earlier mode.
    mBlendMode = 0;
    const int64_t streamLength = stream->Length();
    int64_t consumed = 0;
    while (!stream->FileEnd() && consumed < byteCount) {
        const int64_t position = stream->GetFilePos();
        uint32_t tag = 0;
        int64_t length = 0;
        error err = stream->ReadULong(tag);
        if (!err)
            err = stream->ReadLongLong(length);
        if (err)
            return err;
        // A length of 0 is an item with an empty payload (the padding of a
        // 250-character name); only negative lengths and items that pass the end
        // of the stream are damage.
        if (length < 0 || length > streamLength - position - 12)
            return kErrInvalidFile;
        if (tag == kTagPaintLayerBlock || tag == kTagLayerRecord || tag == kTagGroupLayerBlock) {
            // Containers are entered: their items follow as items of this walk.
            length = 0;
        } else {
            if ((err = ReadRecord(stream, tag, length, progress)))
                return err;
            // Checked again because ReadRecord may have enlarged length.
            if (length < 0 || length > streamLength - position - 12)
                return kErrInvalidFile;
        }
        // Seeks from the item's start, so a reader need not consume its payload exactly, and
        // unknown tags and name padding are skipped.
        if ((err = stream->SetFilePos(position + length + 12)))
            return err;
        if (progress && streamLength > 0)
            progress->SetProgress(float(double(position + length + 12) / double(streamLength)));
        // A container adds only its 12 header bytes, and its items add the rest: a block with 104
        // bytes of payload counts 12 + 104 = 116. byteCount must include the container headers.
        consumed += length + 12;
    }
    return kNoErr;
}

error CLayerBase::ReadUndoItems(fCStream* stream, int64_t byteCount, fCProgress* progress)
{
    mReadingUndo = 1;
    // The result is held so that the flag is cleared after a failure too; a later document read
    // must not be taken for an undo record.
    const error err = ReadItems(stream, byteCount, progress);
    mReadingUndo = 0;
    return err;
}

error CLayerBase::ReadRecord(fCStream* stream, uint32_t tag, int64_t& length, fCProgress*)
{
    // A property changes only when its read succeeds, and is then held to its range: blend mode 40
    // becomes 26, opacity 1.5 becomes 1.
    int32_t value = 0;
    error err = kNoErr;
    switch (tag) {
    case kTagLayerKind:
        if (!(err = stream->ReadLong(value)))
            mKind = value;
        break;
    case kTagLayerBlendMode:
        if (!(err = stream->ReadLong(value)))
            mBlendMode = uint32_t(LayerMode(value, kBlendModePassThrough));
        break;
    case kTagLayerName: {
        fCString name;
        if (!(err = ReadItemText(stream, length, name))) {
            name.TrimRight(u"\t\n\r");
            err = mName.Assign(name);
        }
        break;
    }
    case kTagLayerVisible:
        if (!(err = stream->ReadBool(value)))
            mVisible = value != 0 ? 1 : 0;
        break;
    case kTagLayerOpacity: {
        float opacity = 0;
        if (!(err = stream->ReadFloat(opacity)))
            mOpacity = LayerFraction(opacity);
        break;
    }
    case kTagLayerHeightCombine:
        if (!(err = stream->ReadLong(value)))
            mHeightCombine = uint32_t(LayerMode(value, kLastHeightCombine));
        break;
    default:
        break;
    }
    return err;
}

void CLayerBase::CompositeGroupRow(CLayerBase* const* layers, int32_t count, uint32_t seed, int32_t y,
                                   CPixel*& row, float& fade)
{
    const int32_t kind = GetKind();
    // Reached before the group's layers. With the end marker at index 2 and the header at 5, the
    // marker's group index must be 5: this call redirects row to entry 5's group row, entries 3
    // and 4 draw there, and the call on 5 blends it back. Each header keeps its own saved state,
    // so groups can nest.
    if (kind == kLayerKindGroupEnd) {
        const int32_t index = GetGroupIndex();
        CLayerBase* header = layers && index >= 0 && index < count ? layers[index] : nullptr;
        // Without a valid header, row and fade stay as they are.
        if (!header ||
            (header->GetKind() != kLayerKindGroupOpen && header->GetKind() != kLayerKindGroupClosed))
            return;
        if (header->GetBlendMode() == kBlendModePassThrough) {
            // The fade from outside is saved before it is multiplied, so the header can restore it
            // exactly without dividing by an opacity that may be 0.
            header->SetGroupFade(fade);
            fade *= header->GetOpacity();
        } else {
            // The interrupted row must be saved before row is replaced. The group's row is then
            // cleared to transparent, as it still holds the previous row's pixels.
            header->SetGroupTarget(row);
            row = header->GetGroupRow();
            for (int32_t x = 0; row && x < header->GetWidth(); ++x)
                row[x] = CPixel(0u);
        }
        return;
    }
    if (kind != kLayerKindGroupOpen && kind != kLayerKindGroupClosed)
        return;
    ::SetBlendMode(GetBlendMode(), 2);
    if (GetBlendMode() == kBlendModePassThrough) {
        fade = GetGroupFade();
        return;
    }
    const CPixel* group = GetGroupRow();
    // Restored before the early return below, so that the layers above a hidden or fully faded
    // group draw into the outer row again.
    row = GetGroupTarget();
    // Opacity in 256ths, so that full opacity keeps alpha exact: 255 × 256 >> 8 = 255. Opacity 0.5
    // at fade 1 gives 128, and alpha 255 becomes 127.
    const int32_t o = RoundHalfAway(GetOpacity() * 256.0f * fade);
    if (o == 0 || !IsVisible() || !row || !group)
        return;
    const int32_t width = GetWidth();
    for (int32_t x = 0; x < width; ++x) {
        CPixel p = group[x];
        const uint32_t alpha = (p.GetAlpha() * uint32_t(o)) >> 8;
        if (alpha == 0)
            continue;
        p = CPixel((uint32_t(p) & 0x00FFFFFFu) | (alpha << 24));
        // The seed is a global, so it is set for each pixel before the kernel runs.
        if (GetBlendMode() == kBlendModeDissolve)
            gBlendDissolveSeed = DissolveSeed(x, y, width, seed);
        ApplyBlendKernel(row[x], row[x], p, gGammaTable);
    }
}

// Six 4-byte values without tags or lengths; ReadImageSettings must read them in the same order.
error CLayerBase::WriteImageSettings(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    const sLayerPreviewSettings& s = gLayerPreviewSettings;
    error err = stream->WriteULong(s.checkerSecond);
    if (!err)
        err = stream->WriteULong(s.checkerFirst);
    if (!err)
        err = stream->WriteLong(s.checkerSize);
    if (!err)
        err = stream->WriteLong(s.spare);
    if (!err)
        err = stream->WriteLong(s.previewSize.x);
    if (!err)
        err = stream->WriteLong(s.previewSize.y);
    return err;
}

error CLayerBase::ReadImageSettings(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    // Starts from the current settings, so fields after a failed read keep their present values.
    sLayerPreviewSettings s = gLayerPreviewSettings;
    error err = stream->ReadULong(s.checkerSecond);
    if (!err)
        err = stream->ReadULong(s.checkerFirst);
    if (!err)
        err = stream->ReadLong(s.checkerSize);
    if (!err)
        err = stream->ReadLong(s.spare);
    if (!err)
        err = stream->ReadLong(s.previewSize.x);
    if (!err)
        err = stream->ReadLong(s.previewSize.y);
    // Every layer's preview is made at this size: a damaged setting must not ask
    // for a picture larger than a layers panel shows.
    if (!err && (s.previewSize.x < 0 || s.previewSize.y < 0 || s.previewSize.x > kLayerPreviewMaxSide ||
                 s.previewSize.y > kLayerPreviewMaxSide))
        err = kErrInvalidFile;
    const error failure = err;
    // The values read before a failure stay, as the stream gave them.
    if (failure == kErrInvalidFile)
        s.previewSize = gLayerPreviewSettings.previewSize;
    gLayerPreviewSettings = s;
    if (!failure)
        gLayerPreviewSettings.layersChanged = 1;
    return failure;
}
