// The layer record of painting documents and the short record of the undo history.
#include <cmath>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellPlaneCoder.h"
#include "painting/layers/CLayer.h"

namespace {

constexpr int32_t kPlaneCount = 5;
constexpr int64_t kPaperPropertiesBytes = 40;

// The grain images that undo records name, each under a handle that is never
// reused in the run. Main thread only. Never destroyed: layers that other files'
// statics hold forget their grain images during the exit, after this file's are gone.
struct sGrainHandle
{
    uint64_t handle;
    CImage8* image;
};
CMemBlockT<sGrainHandle>& gGrainHandles = *new CMemBlockT<sGrainHandle>;
uint32_t gGrainHandleCount = 0;
uint64_t gLastGrainHandle = 0;

} // namespace

uint64_t CLayer::GrainImageHandle(CImage8* image)
{
    if (!image)
        return 0;
    for (uint32_t i = 0; i < gGrainHandleCount; ++i)
        if (gGrainHandles.data[i].image == image)
            return gGrainHandles.data[i].handle;
    if (gGrainHandleCount == gGrainHandles.count &&
        !gGrainHandles.Resize(gGrainHandles.count ? gGrainHandles.count * 2 : 16, 0))
        return 0;
    gGrainHandles.data[gGrainHandleCount++] = {++gLastGrainHandle, image};
    return gLastGrainHandle;
}

CImage8* CLayer::ResolveGrainImageHandle(uint64_t handle)
{
    for (uint32_t i = 0; handle && i < gGrainHandleCount; ++i) {
        if (gGrainHandles.data[i].handle != handle)
            continue;
        // The image is used only while the document's pool vouches for it.
        sGrainImageQuery query;
        query.image = gGrainHandles.data[i].image;
        if (QueryDocumentTarget(kMsgQueryGrainImage, nullptr, MessageArg(&query)) == kNoErr && query.inPool)
            return query.image;
        return nullptr;
    }
    return nullptr;
}

void CLayer::ForgetGrainImage(CImage8* image)
{
    for (uint32_t i = 0; i < gGrainHandleCount; ++i)
        if (gGrainHandles.data[i].image == image) {
            gGrainHandles.data[i] = gGrainHandles.data[--gGrainHandleCount];
            return;
        }
}

error CLayer::WritePaperProperties(fCStream* stream, int32_t absolute)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->WriteULong(mPaperColour);
    if (!err)
        err = stream->WriteFloat(mGrainValue1);
    if (!err)
        err = stream->WriteFloat(absolute ? std::fabs(mGrainValue2) : mGrainValue2);
    if (!err)
        err = stream->WriteFloat(mGrainValue3);
    if (!err)
        err = stream->WriteFloat(mGrainValue4);
    if (!err)
        err = stream->WriteFloat(mGrainValue5);
    if (!err)
        err = stream->WriteFloat(mOpacity);
    if (!err)
        err = stream->WriteFloat(mPaperOpacity);
    if (!err)
        err = stream->WriteBool(int32_t(mVisible));
    if (!err)
        err = stream->WriteBool(mPaperShown);
    return err;
}

error CLayer::WriteRecord(fCStream* stream, int32_t, fCProgress* progress)
{
    if (error err = WritePaintRecord(stream, progress))
        return err;
    return CLayerBase::WriteRecord(stream, 0, progress);
}

error CLayer::WritePaintRecord(fCStream* stream, fCProgress* progress, CPaintCellPlaneCoder* coder,
                               bool coded)
{
    if (!stream)
        return kErrBadParam;
    fCMemFile paper;
    fCMemFile png;
    error err = WritePaperProperties(&paper, 1);
    if (!err && mGrainImage)
        err = SaveImage(&png, mGrainImage, fCString(u"PNG"), &gImageSaveSettings);
    if (err)
        return err;

    int64_t planeSizes[kPlaneCount];
    int32_t runLength[kPlaneCount];
    if (coder && !coded && (err = coder->Code(mCells)))
        return err;
    for (int32_t c = 0; c < kPlaneCount; ++c) {
        if (coder) {
            planeSizes[c] = coder->GetPlaneSize(c);
            runLength[c] = coder->IsRunLength(c);
        } else {
            planeSizes[c] = mCells.EstimatePlaneSize(c, runLength[c]);
        }
        if (progress)
            progress->Advance(1);
    }
    const bool inverted = mGrainValue2 < 0.0f;
    int64_t length = paper.GetSize() + 12 + (mGrainImage ? png.GetSize() + 12 : 0) + 16 + (inverted ? 16 : 0);
    for (int64_t size : planeSizes)
        length += size + 12;

    if ((err = stream->WriteULong(kTagLayerRecord)) || (err = stream->WriteLongLong(length)))
        return err;
    const int64_t start = stream->GetFilePos();
    err = WriteTaggedBytes(stream, kTagPaperProperties, paper.GetData(), paper.GetSize());
    if (!err && mGrainImage)
        err = WriteTaggedBytes(stream, kTagGrainImage, png.GetData(), png.GetSize());
    if (!err)
        err = WriteTaggedLong(stream, kTagPlaneCount, kPlaneCount);
    for (int32_t c = 0; !err && c < kPlaneCount; ++c) {
        if ((err = stream->WriteULong(kTagCellPlane)) || (err = stream->WriteLongLong(planeSizes[c])))
            break;
        err = coder ? coder->WritePlane(stream, c) : mCells.WritePlane(stream, c, runLength[c] ? 0 : 1);
        if (progress)
            progress->Advance(PaintCellChannelBytes(c));
    }
    if (!err && inverted)
        err = WriteTaggedLong(stream, kTagGrainInverted, 1);
    if (err)
        return err;
    return stream->GetFilePos() - start == length ? kNoErr : kErrStreamReadWrite;
}

error CLayer::WriteShortRecord(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    fCMemFile paper;
    error err = WritePaperProperties(&paper, 0);
    if (!err)
        err = WriteTaggedBytes(stream, kTagPaperProperties, paper.GetData(), paper.GetSize());
    // A handle that means something only to this run, never an address.
    if (!err)
        err = WriteTaggedULongLong(stream, kTagGrainImageHandle, GrainImageHandle(mGrainImage));
    if (!err)
        err = CLayerBase::WriteShortRecord(stream);
    return err;
}

error CLayer::ReadGrainImage(fCStream* stream, int64_t length, CImage8& image)
{
    if (!stream)
        return kErrInvalidFile;
    CMemBlock block;
    if (error err = ReadImageFileBytes(*stream, length, block))
        return err == kErrOutOfMemory ? err : kErrInvalidFile;
    // The loader refuses a picture above the pixel limit or the memory free from its
    // header, before it allocates.
    const error err = LoadImage(&block, &image);
    return err == kNoErr || err == kErrOutOfMemory ? err : kErrInvalidFile;
}

// A memory stream's planes are decoded together, each tile once for all of them;
// taken false, with the stream where it was, for anything ReadPlane should read one
// by one (a tag that is not a plane's, a size past the end, any doubt).
error CLayer::ReadPlanesInMemory(fCStream* stream, int32_t count, int64_t& length, fCProgress* progress,
                                 bool& taken)
{
    taken = false;
    auto* memory = dynamic_cast<fCMemFile*>(stream);
    if (!memory || !memory->GetData() || count <= 0 || count > kPlaneCount)
        return kNoErr;
    const int64_t begin = stream->GetFilePos(), streamLength = stream->Length();
    CPaintCellMap::sPlaneSpan planes[kPlaneCount];
    int64_t position = begin;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        int64_t size = 0;
        if (streamLength - position < 12)
            return kNoErr;
        std::memcpy(&tag, memory->GetData() + position, 4);
        std::memcpy(&size, memory->GetData() + position + 4, 8);
        position += 12;
        if (tag != kTagCellPlane || size < 0 || size > streamLength - position)
            return kNoErr;
        planes[i] = {memory->GetData() + position, size, streamLength - position};
        position += size;
    }
    if (error err = mCells.ReadPlanesInMemory(planes, count, taken); err || !taken)
        return err;
    if (error err = stream->SetFilePos(position))
        return err;
    length += position - begin;
    if (progress && streamLength > 0)
        progress->SetProgress(float(double(position) / double(streamLength)));
    RefreshAll();
    return kNoErr;
}

error CLayer::ReadPlanes(fCStream* stream, int64_t& length, fCProgress* progress)
{
    int32_t count = 0;
    if (error err = stream->ReadLong(count))
        return err;
    if (count < 0 || count > kPlaneCount)
        return kErrStreamReadWrite;
    RefreshAll();
    const int64_t streamLength = stream->Length();
    bool together = false;
    if (error err = ReadPlanesInMemory(stream, count, length, progress, together); err || together)
        return err;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        if (error err = stream->ReadULong(tag))
            return err;
        // A word that is no plane tag counts as a plane and nothing more is read
        // for it.
        if (tag != kTagCellPlane)
            continue;
        int64_t size = 0;
        if (error err = stream->ReadLongLong(size))
            return err;
        const int64_t start = stream->GetFilePos();
        if (size < 0 || size > streamLength - start)
            return kErrInvalidFile;
        if (error err = mCells.ReadPlane(stream, i, 1))
            return err;
        // A plane must fill its item exactly, or the items after it would be read
        // from the wrong place.
        if (stream->GetFilePos() != start + size)
            return kErrStreamReadWrite;
        if (progress && streamLength > 0)
            progress->SetProgress(float(double(start + size) / double(streamLength)));
        length += size + 12;
    }
    RefreshAll();
    return kNoErr;
}

error CLayer::ReadRecord(fCStream* stream, uint32_t tag, int64_t& length, fCProgress* progress)
{
    if (!stream)
        return kErrBadParam;
    switch (tag) {
    case kTagPaperProperties: {
        uint32_t colour = mPaperColour;
        uint32_t visible = mVisible;
        error err = stream->ReadULong(colour);
        if (!err)
            err = stream->ReadFloat(mGrainValue1);
        if (!err)
            err = stream->ReadFloat(mGrainValue2);
        if (!err)
            err = stream->ReadFloat(mGrainValue3);
        if (!err)
            err = stream->ReadFloat(mGrainValue4);
        if (!err)
            err = stream->ReadFloat(mGrainValue5);
        if (!err)
            err = stream->ReadFloat(mOpacity);
        if (!err)
            err = stream->ReadFloat(mPaperOpacity);
        if (!err)
            err = stream->ReadULong(visible);
        if (!err)
            err = stream->ReadBool(mPaperShown);
        mPaperColour = colour;
        // Held as values set are: a document may carry a paper opacity far outside
        // 0..1, which the renderer's products do not take.
        mVisible = visible != 0 ? 1 : 0;
        mPaperShown = mPaperShown != 0 ? 1 : 0;
        mOpacity = LayerFraction(mOpacity);
        mPaperOpacity = LayerFraction(mPaperOpacity);
        for (float* value : {&mGrainValue1, &mGrainValue2, &mGrainValue3, &mGrainValue4, &mGrainValue5})
            *value = GrainValue(*value);
        RefreshAll();
        return err;
    }
    case kTagGrainImage: {
        // A grain that cannot be read is part of the painting lost: the read fails.
        CImage8* image = new CImage8;
        if (!image)
            return kErrOutOfMemory;
        if (error err = ReadGrainImage(stream, length, *image)) {
            delete image;
            return err;
        }
        SetGrainImage(image);
        return kNoErr;
    }
    case kTagPlaneCount:
        return ReadPlanes(stream, length, progress);
    case kTagGrainInverted: {
        int32_t flag = 0;
        if (!stream->ReadBool(flag) && flag != 0)
            mGrainValue2 = -std::fabs(mGrainValue2);
        return kNoErr;
    }
    case kTagGrainImageHandle: {
        // Only undo records of this run carry grain handles; in a document the
        // item means nothing and is passed over.
        uint64_t handle = 0;
        if (!IsReadingUndoRecord() || stream->ReadULongLong(handle))
            return kNoErr;
        if (CImage8* image = ResolveGrainImageHandle(handle))
            SetGrainImage(image);
        return kNoErr;
    }
    default:
        return CLayerBase::ReadRecord(stream, tag, length, progress);
    }
}
