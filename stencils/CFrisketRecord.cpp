// The stencil record: one outer tagged item holding the pose, flags, kind, mode,
// ruler length, units and visibility, and for an image stencil its mask as a PNG file.

#include <algorithm>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/ImageFiles.h"
#include "stencils/CFrisketWidget.h"

namespace {

// The largest side of a mask image a record may declare: the largest canvas.
constexpr int32_t kMaxMaskSide = 32000;

// The mask image of an image item: its payload is copied into a block of its own
// length, its declared size refused above the canvas limit before any decoding.
// Null when the payload is no image we take.
CImage8* ReadMaskImage(fCStream* stream, int64_t length, error& err)
{
    err = kNoErr;
    // The block's size is a uint32_t, so a length above 4294967294 is refused before the cast
    // could cut it short. As err stays kNoErr, Load skips the item and goes on.
    if (length > int64_t(UINT32_MAX) - 1)
        return nullptr;
    CMemBlock block;
    if (!block.Resize(uint32_t(length), 0)) {
        err = kErrOutOfMemory;
        return nullptr;
    }
    // A failed read sets err and so ends the whole load, unlike a payload that reads well but is
    // no usable image.
    if ((err = stream->ReadBytes(block.data, length)))
        return nullptr;
    int32_t w = 0, h = 0;
    if (ReadImageFileSize(&block, w, h) || w < 1 || h < 1 || w > kMaxMaskSide || h > kMaxMaskSide)
        return nullptr;
    CImage8* image = new CImage8;
    if (!image) {
        err = kErrOutOfMemory;
        return nullptr;
    }
    // An image that fails to decode is freed here and answered as null with kNoErr. On success the
    // caller owns the image.
    if (LoadImage(&block, image)) {
        delete image;
        return nullptr;
    }
    return image;
}

// The payload sizes of the fixed items; 0 for an item this record does not know.
int64_t PayloadSize(uint32_t tag)
{
    // Load uses these as minimums: a shorter payload is an error, while surplus bytes in a longer
    // one are skipped. The record and image items fall under 0 and so have no minimum here.
    switch (tag) {
    case kFrisketPivotTag:
    case kFrisketCentreTag:
        return 8;
    case kFrisketScaleTag:
    case kFrisketRotationTag:
    case kFrisketFlipHTag:
    case kFrisketFlipVTag:
    case kFrisketImageOptionTag:
    case kFrisketKindTag:
    case kFrisketModeTag:
    case kFrisketLengthTag:
    case kFrisketTopUnitTag:
    case kFrisketBottomUnitTag:
    case kFrisketVisibleTag:
        return 4;
    default:
        return 0;
    }
}

} // namespace

CFrisketWidget::sPose CFrisketWidget::GetPose() const
{
    // The values are matched by position, so their order must follow the members of sPose.
    return {mScale, mRotation, mPivotOffset, mCentre,  mFlipH,      mFlipV,          mImageOption,
            mKind,  mMode,     mLength,      mTopUnit, mBottomUnit, mSavedVisibility};
}

// Copies the fields only; the mask, the tint and the dirty mark are left to the caller, as Load
// does. A field added to sPose must be added here and in GetPose, or Load would lose it.
void CFrisketWidget::SetPose(const sPose& pose)
{
    mScale = pose.scale;
    mRotation = pose.rotation;
    mPivotOffset = pose.pivotOffset;
    mCentre = pose.centre;
    mFlipH = pose.flipH;
    mFlipV = pose.flipV;
    mImageOption = pose.imageOption;
    mKind = pose.kind;
    mMode = pose.mode;
    mLength = pose.length;
    mTopUnit = pose.topUnit;
    mBottomUnit = pose.bottomUnit;
    mSavedVisibility = pose.savedVisibility;
}

// Writes the outer item with a length of 0, then the inner items, then goes back to fill in the
// length. In the layout Load reads, the thirteen fixed items take 216 bytes: eleven of 16 and two
// of 20. If an error stops the work before the length is filled in, the 0 stays and Load refuses
// the record.
error CFrisketWidget::Save(fCStream* stream, int32_t withImage)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->WriteULong(kFrisketRecordTag);
    int64_t p0 = 0, p1 = 0, p2 = 0;
    if (!err)
        err = stream->GetFilePos(p0);
    if (!err)
        err = stream->WriteLongLong(0);
    if (!err)
        err = stream->GetFilePos(p1);
    if (!err)
        err = WriteTaggedFloat(stream, kFrisketScaleTag, mScale);
    if (!err)
        err = WriteTaggedFloat(stream, kFrisketRotationTag, mRotation);
    if (!err)
        err = WriteTaggedRPoint(stream, kFrisketPivotTag, mPivotOffset);
    if (!err)
        err = WriteTaggedRPoint(stream, kFrisketCentreTag, mCentre);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketFlipHTag, mFlipH);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketFlipVTag, mFlipV);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketImageOptionTag, mImageOption);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketKindTag, mKind);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketModeTag, mMode);
    if (!err)
        err = WriteTaggedFloat(stream, kFrisketLengthTag, mLength);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketTopUnitTag, mTopUnit);
    if (!err)
        err = WriteTaggedLong(stream, kFrisketBottomUnitTag, mBottomUnit);
    // The live visibility is written, not mSavedVisibility; Load puts it into savedVisibility.
    if (!err)
        err = WriteTaggedLong(stream, kFrisketVisibleTag, IsVisible());
    CImage8* mask = GetMaskImage();
    // With withImage 0 the kind is still written but the mask is left out.
    if (!err && mKind != kFrisketKindRuler && mask && withImage) {
        int64_t lengthAt = 0;
        err = BeginTaggedItem(stream, kFrisketImageTag, lengthAt);
        if (!err)
            err = SaveImage(stream, mask, fCString("PNG"), nullptr);
        if (!err)
            err = EndTaggedItem(stream, lengthAt);
    }
    // p0 is where the length stands and p1 the first byte after it, so p2 - p1 counts the inner
    // items alone. The last seek returns to the end, so that later writes follow the record.
    if (!err)
        err = stream->GetFilePos(p2);
    if (!err)
        err = stream->SetFilePos(p0);
    if (!err)
        err = stream->WriteLongLong(p2 - p1);
    if (!err)
        err = stream->SetFilePos(p2);
    return err;
}

// The stream must stand at the outer tag, and length counts from there, headers included: 228 for
// a record with 216 bytes of inner items. A length reaching past the outer item into further data
// fails the load, because the next header no longer fits within limit. Fields without an item keep
// their present values.
error CFrisketWidget::Load(fCStream* stream, int64_t length)
{
    if (!stream)
        return kErrBadParam;
    // Read into a copy: the stencil changes only when the whole record was read.
    sPose pose = GetPose();
    // A record without a visibility item counts as visible, whatever this stencil held before.
    pose.savedVisibility = 1;
    bool modeRead = false;
    CImage8* newMask = nullptr;
    auto fail = [&](error err) {
        delete newMask;
        return err;
    };

    // Items must lie within the stream and, once its header is read, the outer item.
    int64_t limit = stream->Length();
    int64_t consumed = 0;
    while (!stream->FileEnd() && consumed < length) {
        int64_t p = 0;
        if (error err = stream->GetFilePos(p))
            return fail(err);
        // An item header takes 12 bytes: a 4-byte tag and an 8-byte length.
        if (limit - p < 12)
            return fail(kErrInvalidFile);
        uint32_t tag = 0;
        int64_t size = 0;
        if (error err = stream->ReadULong(tag))
            return fail(err);
        if (error err = stream->ReadLongLong(size))
            return fail(err);
        // Subtracting from limit avoids adding an untrusted size to p, which could overflow. With
        // limit 1000 and p 900, a size of up to 88 passes. An empty item is refused even when its
        // tag is unknown.
        if (size <= 0 || size > limit - p - 12)
            return fail(kErrInvalidFile);
        const int64_t fixed = PayloadSize(tag);
        if (size < fixed)
            return fail(kErrInvalidFile);
        error err = kNoErr;
        int32_t value = 0;
        switch (tag) {
        case kFrisketRecordTag:
            // Reading goes on with the inner items.
            limit = p + 12 + size;
            // With size 0 the seek below lands on the first inner item and only the header is
            // counted. A record at 100 with size 216 sets limit to 328 and reading goes on at 112.
            size = 0;
            break;
        case kFrisketScaleTag:
            err = stream->ReadFloat(pose.scale);
            break;
        case kFrisketRotationTag:
            err = stream->ReadFloat(pose.rotation);
            break;
        case kFrisketLengthTag:
            err = stream->ReadFloat(pose.length);
            break;
        case kFrisketPivotTag:
            if (!(err = stream->ReadFloat(pose.pivotOffset.x)))
                err = stream->ReadFloat(pose.pivotOffset.y);
            break;
        case kFrisketCentreTag:
            if (!(err = stream->ReadFloat(pose.centre.x)))
                err = stream->ReadFloat(pose.centre.y);
            break;
        case kFrisketFlipHTag:
            err = stream->ReadLong(pose.flipH);
            break;
        case kFrisketFlipVTag:
            err = stream->ReadLong(pose.flipV);
            break;
        case kFrisketImageOptionTag:
            err = stream->ReadLong(pose.imageOption);
            break;
        case kFrisketKindTag:
            err = stream->ReadLong(pose.kind);
            break;
        case kFrisketModeTag:
            err = stream->ReadLong(pose.mode);
            modeRead = true;
            break;
        case kFrisketTopUnitTag:
            // Units are held to 0 to 4, so a stored 9 becomes 4 and -1 becomes 0; the other whole
            // numbers are taken as read.
            if (!(err = stream->ReadLong(value)))
                pose.topUnit = std::clamp(value, 0, 4);
            break;
        case kFrisketBottomUnitTag:
            if (!(err = stream->ReadLong(value)))
                pose.bottomUnit = std::clamp(value, 0, 4);
            break;
        case kFrisketVisibleTag:
            err = stream->ReadLong(pose.savedVisibility);
            break;
        case kFrisketImageTag:
            // A null image without an error leaves any mask read earlier in place; a later good
            // one replaces it.
            if (CImage8* image = ReadMaskImage(stream, size, err)) {
                delete newMask;
                newMask = image;
            }
            break;
        default:
            break;
        }
        if (err)
            return fail(err);
        // The seek starts from the item's own position, so it does not matter how much of the
        // payload was read; unknown items are passed over in the same way.
        if ((err = stream->SetFilePos(p + 12 + size)))
            return fail(err);
        consumed += 12 + size;
    }

    if (newMask) {
        // The slot for the first mask is made before anything is deleted, so running out of memory
        // here leaves the stencil as it was.
        if (mImages.count == 0 && mImages.Add(nullptr))
            return fail(kErrOutOfMemory);
        delete mImages[0];
        mImages[0] = newMask;
        mSourceRect = fCRect(0, 0, newMask->GetWidth(), newMask->GetHeight());
        // A stencil with a mask image is an image stencil, wherever the kind item lies.
        pose.kind = kFrisketKindImage;
    }
    SetPose(pose);
    // The tint is renewed only if the record carried a mode, and after SetPose, so that mMode
    // already holds the new value.
    if (modeRead)
        ApplyModeTint();
    mDirty = 1;
    return kNoErr;
}
