/*
 * Keeps the settings shared by the tools, answers the messages that read or change them, and
 * supplies the default hooks that concrete tools override. A size change goes through
 * SettingsChanged, which marks the brush for reloading and rebuilds its table at once. The
 * settings record is written front to back with its two length words patched in afterwards;
 * reading checks both lengths first, then stores the base fields, then passes the tool part on.
 * Colour and finish are fetched from gToolHost on each call, with fixed answers while it is null.
 */
#include "tools/CToolBase.h"

#include <algorithm>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/CToolHost.h"

CToolHost* gToolHost = nullptr;

CToolBase::CToolBase()
{
    // Every tool reads the falloff table; building it here makes a tool usable
    // without the controller (previews, tests, the replay harness).
    BuildFalloffTable();
}

CToolBase::~CToolBase() = default;

error CToolBase::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    (void)sender;
    switch (id) {
    case kMsgToolSize:
        // The caller's float is the new size when perform is set and receives the size otherwise.
        // A null pointer is ignored and still answers kNoErr.
        if (float* value = MessageArgPointer<float>(arg)) {
            if (perform)
                SetSize(*value);
            else
                *value = GetSize();
        }
        return kNoErr;
    case kMsgToolMinSize:
        // The limits can only be read, so perform is not looked at here or for the maximum.
        if (float* value = MessageArgPointer<float>(arg))
            *value = GetMinSize();
        return kNoErr;
    case kMsgToolMaxSize:
        if (float* value = MessageArgPointer<float>(arg))
            *value = GetMaxSize();
        return kNoErr;
    case kMsgListToolProperties:
        return ListProperties(MessageArgPointer<fCArray<CToolProperty*>>(arg));
    case kMsgToolProperty: {
        sToolPropertyValue* property = MessageArgPointer<sToolPropertyValue>(arg);
        if (!property)
            return kNoErr;
        if (perform)
            return SetProperty(property->id, property->value);
        property->value = GetProperty(property->id);
        return kNoErr;
    }
    case kMsgResetToolSettings:
        ResetSettings();
        return kNoErr;
    case kMsgColour:
        // Unlike SettingsChanged, this leaves the brush table alone: only the reload mark is set.
        mNeedsReload = 1;
        return kNoErr;
    default:
        return kNoErr;
    }
}

// ---- settings ---------------------------------------------------------------------

void CToolBase::ResetSettings()
{
    // Only the common value goes back to its default here; size, mirroring and travel keep theirs.
    mCommonValue = 0.5f;
    RebuildBrush();
}

void CToolBase::CleanBrush()
{
    mStrokeCount = 0;
}

void CToolBase::SettingsChanged()
{
    mNeedsReload = 1;
    RebuildBrush();
}

int32_t CToolBase::GetToolID()
{
    return mToolID;
}

void CToolBase::SetSize(float size)
{
    // The negated test also catches NaN, which fails every comparison and so becomes 0.01. A size
    // of 12 is stored as 10.
    mSize = !(size > 0.01f) ? 0.01f : size >= 10.0f ? 10.0f : size;
    SettingsChanged();
}

float CToolBase::GetSize()
{
    return mSize;
}

float CToolBase::GetBrushWidth(float pressure)
{
    (void)pressure;
    const float minimum = GetMinSize();
    // Size is a factor that may exceed 1, so GetMaxSize is the width at size 1 and not a ceiling.
    // With limits 3 and 150, size 0.5 gives 3 + 147 × 0.5 = 76.5, and size 10 gives 1473.
    return minimum + (GetMaxSize() - minimum) * GetSize();
}

void CToolBase::LoadBrush()
{
    const CPixel colour = GetColour();
    // Only the current edge is filled; the previous edge keeps its samples.
    for (CBrushSample& sample : mCurrentEdge.samples)
        sample = {colour, 0, 5, 0, 0};
}

float CToolBase::GetCommonValue()
{
    return mCommonValue;
}

void CToolBase::SetCommonValue(float value)
{
    mCommonValue = value;
}

int32_t CToolBase::UsesPaintLoading()
{
    return 0;
}

int32_t CToolBase::GetCleanOnReload()
{
    return mCleanOnReload;
}

void CToolBase::SetCleanOnReload(int32_t flag)
{
    mCleanOnReload = flag;
    // Clearing the flag does not withdraw a reload that is already pending.
    if (flag)
        mNeedsReload = 1;
}

float CToolBase::GetDabLengthScale()
{
    return 1.0f;
}

error CToolBase::SetStrokeCount(int32_t count)
{
    mStrokeCount = count;
    return kNoErr;
}

int32_t CToolBase::GetStrokeCount()
{
    return mStrokeCount;
}

int32_t CToolBase::GetSegmentsPainted()
{
    return mSegmentsPainted;
}

int32_t CToolBase::GetMirrored()
{
    return mMirrored;
}

void CToolBase::SetMirrored(int32_t mirrored)
{
    mMirrored = mirrored;
}

// ---- the settings record ----------------------------------------------------------

namespace {

// Writes the length of the part that began after the length word at start, and
// comes back to the end.
error PatchLength(fCStream* stream, int64_t start, int64_t end)
{
    error err = stream->SetFilePos(start);
    // The 4 taken off is the length word itself: for a record at offset 0 the base word is at 4
    // and the part ends at 32, so 24 is stored.
    if (err == kNoErr)
        err = stream->WriteLong(int32_t(end - start - 4));
    // Without this seek the next write would land on the fields just after the length word.
    if (err == kNoErr)
        err = stream->SetFilePos(end);
    return err;
}

} // namespace

error CToolBase::WriteSettings(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->WriteLong(GetToolID());
    int64_t baseStart = 0;
    if (err == kNoErr)
        err = stream->GetFilePos(baseStart);
    // Holds the place of the base length, which is known only once the fields are written; the
    // stream must therefore be able to seek back.
    if (err == kNoErr)
        err = stream->WriteLong(0);
    if (err == kNoErr)
        err = stream->WriteLong(mStrokeCount);
    if (err == kNoErr)
        err = stream->WriteFloat(mSize);
    if (err == kNoErr)
        err = stream->WriteBool(mMirrored);
    if (err == kNoErr)
        err = stream->WriteLong(mTravel);
    if (err == kNoErr)
        err = stream->WriteFloat(mCommonValue);
    if (err == kNoErr)
        err = stream->WriteBool(mCleanOnReload);
    // This position is both the end of the base part and the place of the tool part's length word.
    int64_t toolStart = 0;
    if (err == kNoErr)
        err = stream->GetFilePos(toolStart);
    if (err == kNoErr)
        err = PatchLength(stream, baseStart, toolStart);
    if (err == kNoErr)
        err = stream->WriteLong(0);
    if (err == kNoErr)
        err = WriteToolSettings(stream);
    int64_t end = 0;
    if (err == kNoErr)
        err = stream->GetFilePos(end);
    // When WriteToolSettings writes nothing, end is toolStart + 4 and the stored length is 0.
    if (err == kNoErr)
        err = PatchLength(stream, toolStart, end);
    return err;
}

error CToolBase::WriteToolSettings(fCStream* stream)
{
    (void)stream;
    return kNoErr;
}

error CToolBase::ReadSettings(fCStream* stream, int64_t itemEnd)
{
    if (!stream)
        return kErrBadParam;
    int32_t id = 0;
    error err = stream->ReadLong(id);
    if (err != kNoErr)
        return err;
    if (id != GetToolID())
        return kErrStreamReadWrite;

    // Both lengths drive seeks: each must be non-negative and its part must end
    // inside the enclosing item, checked before any setting changes.
    const int64_t end = itemEnd < 0 ? stream->Length() : std::min(itemEnd, stream->Length());
    int32_t baseLength = 0;
    if ((err = stream->ReadLong(baseLength)) != kNoErr)
        return err;
    const int64_t baseStart = stream->GetFilePos();
    // The extra 4 leaves room for the tool part's length word: 24 bytes starting at 8 need an end
    // of at least 36. The sums are 64-bit, so a huge length cannot wrap past the test.
    if (baseLength < 0 || baseStart + baseLength + 4 > end)
        return kErrInvalidFile;
    int32_t toolLength = 0;
    // Jumps over the base part to get the tool length, so both can be judged before the stream
    // returns to baseStart for the fields.
    if ((err = stream->SetFilePos(baseStart + baseLength)) != kNoErr ||
        (err = stream->ReadLong(toolLength)) != kNoErr)
        return err;
    const int64_t toolStart = stream->GetFilePos();
    if (toolLength < 0 || toolStart + toolLength > end)
        return kErrInvalidFile;

    // The base fields, each only when the base part holds all of it.
    if ((err = stream->SetFilePos(baseStart)) != kNoErr)
        return err;
    // The locals start from the present settings, so a field that the record does not reach keeps
    // its value, and a failed read returns with the members untouched.
    int32_t strokeCount = mStrokeCount, mirrored = mMirrored, travel = mTravel, clean = mCleanOnReload;
    float size = mSize, common = mCommonValue;
    int32_t consumed = 0;
    // Claims four bytes for the next field. With a base length of 10, two fields fit; the third
    // would need 12, and since consumed then stays at 8, all later ones are refused too.
    auto fits = [&consumed, baseLength] {
        if (consumed + 4 > baseLength)
            return false;
        consumed += 4;
        return true;
    };
    if (fits())
        err = stream->ReadLong(strokeCount);
    if (err == kNoErr && fits())
        err = stream->ReadFloat(size);
    if (err == kNoErr && fits())
        err = stream->ReadBool(mirrored);
    if (err == kNoErr && fits())
        err = stream->ReadLong(travel);
    if (err == kNoErr && fits())
        err = stream->ReadFloat(common);
    if (err == kNoErr && fits())
        err = stream->ReadBool(clean);
    if (err != kNoErr)
        return err;
    // The members are set directly, not through SetSize, so nothing here rebuilds the brush or
    // sets mNeedsReload.
    mStrokeCount = strokeCount;
    // NaN, which a damaged record can hold, counts as below the range.
    mSize = !(size > 0.0f) ? 0.0f : size >= 10.0f ? 10.0f : size;
    mMirrored = mirrored;
    mTravel = travel;
    mCommonValue = !(common > 0.0f) ? 0.0f : common >= 1.0f ? 1.0f : common;
    mCleanOnReload = clean ? 1 : 0;

    // Also skips whatever a longer base part holds beyond the known fields. From here on a failure
    // returns with the base settings already replaced.
    if ((err = stream->SetFilePos(toolStart)) != kNoErr)
        return err;
    // Must be set before ReadToolSettings, which may consult it. A length of 0 skips that call, so
    // the tool's own settings stay as they are.
    mToolPartLength = toolLength;
    if (toolLength != 0) {
        // The tool reads a copy of its part alone: fields past a short part are a
        // read error, never the bytes of whatever follows the record.
        fCMemFile part;
        int64_t read = 0;
        if ((err = part.AddSize(toolLength)) != kNoErr ||
            (err = stream->ReadBytes(part.GetData(), toolLength, read)) != kNoErr)
            return err;
        // A short read can come back without an error, so the count is checked as well.
        if (read != toolLength)
            return kErrStreamReadWrite;
        if ((err = part.Rewind()) != kNoErr || (err = ReadToolSettings(&part)) != kNoErr)
            return err;
    }
    // Leaves the stream just past the record, however little of its copy the tool consumed.
    return stream->SetFilePos(toolStart + toolLength);
}

error CToolBase::ReadToolSettings(fCStream* stream)
{
    (void)stream;
    return kNoErr;
}

// ---- hooks with a plain base behaviour ------------------------------------------------

int32_t CToolBase::UsesArcLengthSpacing()
{
    return 0;
}

int32_t CToolBase::IgnoresPauses()
{
    return 0;
}

float CToolBase::GetCornerOvershoot()
{
    return 1.0f;
}

float CToolBase::GetEndOvershoot()
{
    return 1.0f;
}

float CToolBase::GetStartLeadIn()
{
    return 1.0f;
}

CPixel CToolBase::GetColour()
{
    return gToolHost ? gToolHost->GetCurrentColour() : CPixel(0xFF000000u);
}

float CToolBase::GetPaintFinish()
{
    return gToolHost ? gToolHost->GetPaintFinish() : 0.0f;
}

int32_t CToolBase::PicksUpPaint()
{
    return 0;
}

void CToolBase::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    (void)cell;
    (void)sample;
    (void)index;
}

void CToolBase::PrepareSegment() {}

void CToolBase::UpdateBrushLoad(CCanvas* canvas, CStrokeContext* target)
{
    // Runs for every tool and before PicksUpPaint is asked, so an override can still affect that
    // answer. Smoothing comes last so that it blends the freshly picked up paint across the brush.
    PrepareSegment();
    if (PicksUpPaint()) {
        PickUpPaint(canvas, target);
        SmoothSamples();
    }
}

float CToolBase::GetCurveTension()
{
    return 3.0f;
}

error CToolBase::ListProperties(fCArray<CToolProperty*>* list)
{
    (void)list;
    return kNoErr;
}

error CToolBase::SetProperty(uint32_t id, float value)
{
    (void)id;
    (void)value;
    // An unknown id is accepted silently, so a caller cannot tell from the result whether anything
    // was set.
    return kNoErr;
}

float CToolBase::GetProperty(uint32_t id)
{
    (void)id;
    return 0.0f;
}

void CToolBase::SetTravel(int32_t travel)
{
    // Any value is allowed, negative ones included, because OffsetByTravel adds it with wrapping
    // arithmetic.
    mTravel = travel;
}

int32_t CToolBase::GetTravel()
{
    return mTravel;
}

CToolBase* FindToolByID(const fCArray<CToolBase*>& tools, int32_t id)
{
    // Null entries in the list are passed over.
    for (CToolBase* tool : tools)
        if (tool && tool->GetToolID() == id)
            return tool;
    return nullptr;
}
