// Reading widgets from their layout data: the widget data block, its chunk loop, the
// base tags and the children that 'hier' lists.
#include <cmath>
#include <cstring>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"

namespace {

// A layout naming itself or an ancestor among its children would nest without end,
// and layouts that each list another several times multiply: one tree read from
// layout data is held to a depth and to a number of widgets.
constexpr int32_t kMaxHierarchyDepth = 64;
constexpr int32_t kMaxHierarchyWidgets = 20000;
// Number of ConstructHierarchy calls now running one inside another. Both counters are plain
// integers shared by all widgets, so trees must not be built on two threads at once.
int32_t sHierarchyDepth = 0;
int32_t sHierarchyWidgets = 0; // built since the outermost hierarchy began

// Held by ConstructHierarchy while it builds children, so the depth falls back on its error
// returns as well as on success.
struct sDepthGuard
{
    sDepthGuard()
    {
        // Tests the depth before raising it: 0 means no outer hierarchy is running, so a new tree
        // starts its own widget budget. Nested levels go on adding to the outer count.
        if (sHierarchyDepth++ == 0)
            sHierarchyWidgets = 0;
    }
    ~sDepthGuard() { --sHierarchyDepth; }
};

// kFloat selects the float reader and kIgnored leaves early. The other three read a long, and the
// switch in ReadDataChunk then tells flag, raw value and event apart by tag, not by this kind.
enum class eValue
{
    kFloat,   // a float into a layout field
    kFlag,    // exactly 1 is true
    kEvent,   // exactly 1 sets the event bit, anything else clears it
    kLong,    // stored as read
    kIgnored, // read and ignored; the chunk always succeeds
};

struct sBaseTag
{
    uint32_t tag;
    eValue kind;
    const char* message;
    uint32_t eventBit;
};

// Searched from the top, and the first match ends the search, so a tag belongs here once. A new
// float, flag or long row also needs its own case in ReadDataChunk, or the default there would
// take it for an event. Pairs such as 'kydn' and 'kyup' share one bit, so the chunk read last
// decides it.
constexpr sBaseTag kBaseTags[] = {
    {FourCC("xpos"), eValue::kFloat, "Widget xpsp.", 0},
    {FourCC("ypos"), eValue::kFloat, "Widget ypsp.", 0},
    {FourCC("xpsr"), eValue::kFlag, "Widget xpsr.", 0},
    {FourCC("ypsr"), eValue::kFlag, "Widget ypsr.", 0},
    {FourCC("xpsd"), eValue::kFlag, "Widget xpsd.", 0},
    {FourCC("ypsd"), eValue::kFlag, "Widget ypsd.", 0},
    {FourCC("xgrd"), eValue::kFlag, "Widget xgrd.", 0},
    {FourCC("ygrd"), eValue::kFlag, "Widget ygrd.", 0},
    {FourCC("xcnt"), eValue::kFlag, "Widget xcnt.", 0},
    {FourCC("ycnt"), eValue::kFlag, "Widget ycnt.", 0},
    {FourCC("xsiz"), eValue::kFloat, "Widget xszp.", 0},
    {FourCC("ysiz"), eValue::kFloat, "Widget yszp.", 0},
    {FourCC("xszr"), eValue::kLong, "Widget xszr.", 0},
    {FourCC("yszr"), eValue::kLong, "Widget yszr.", 0},
    {FourCC("vsbl"), eValue::kFlag, "Widget vsbl.", 0},
    {FourCC("actv"), eValue::kFlag, "Widget actv.", 0},
    {FourCC("focs"), eValue::kFlag, "Widget focs.", 0},
    {FourCC("sipr"), eValue::kFlag, "Widget sipr.", 0},
    {FourCC("opac"), eValue::kLong, "Widget opac.", 0},
    {FourCC("opct"), eValue::kLong, "Widget opct.", 0},
    {FourCC("prop"), eValue::kFlag, "Widget prop.", 0},
    {FourCC("oblt"), eValue::kFlag, "Widget oblt.", 0},
    {FourCC("kydn"), eValue::kEvent, "Widget kydn.", kWidgetEventKey},
    {FourCC("kyup"), eValue::kEvent, "Widget kyup.", kWidgetEventKey},
    {FourCC("timr"), eValue::kEvent, "Widget timr.", kWidgetEventTimer},
    {FourCC("hrtb"), eValue::kEvent, "Widget hrtb.", kWidgetEventHeartbeat},
    {FourCC("msmv"), eValue::kEvent, "Widget msmv.", kWidgetEventMouseMove},
    {FourCC("lbdn"), eValue::kEvent, "Widget lbdn.", kWidgetEventLButton},
    {FourCC("lbup"), eValue::kEvent, "Widget lbup.", kWidgetEventLButton},
    {FourCC("mbdn"), eValue::kEvent, "Widget mbdn.", kWidgetEventMButton},
    {FourCC("mbup"), eValue::kEvent, "Widget mbup.", kWidgetEventMButton},
    {FourCC("rbdn"), eValue::kEvent, "Widget rbdn.", kWidgetEventRButton},
    {FourCC("rbup"), eValue::kEvent, "Widget rbup.", kWidgetEventRButton},
    {FourCC("mswh"), eValue::kEvent, "Widget mswh.", kWidgetEventWheel},
    {FourCC("autt"), eValue::kIgnored, nullptr, 0},
    {FourCC("tfpt"), eValue::kIgnored, nullptr, 0},
    {FourCC("ttrg"), eValue::kIgnored, nullptr, 0},
    {FourCC("ttrt"), eValue::kIgnored, nullptr, 0},
};

// Kept out of the table because their data is not a single four-byte value: text for the first, a
// counted list for the second.
constexpr uint32_t kTagUserData = FourCC("usrd");
constexpr uint32_t kTagHierarchy = FourCC("hier");

// The size modes of 'xszr' and 'yszr': 1 relative, 2 inset, 0 clears relative only,
// any other value clears both.
void ApplySizeMode(int32_t mode, int32_t& relative, int32_t& inset)
{
    // Modes 1 and 2 set one flag and leave the other alone, so the outcome depends on what the
    // fields held: 2 followed by 0 leaves inset at 1, while 7 clears both.
    if (mode == 1)
        relative = 1;
    else if (mode == 2)
        inset = 1;
    else if (mode == 0)
        relative = 0;
    else
        relative = inset = 0;
}

// The word of a user data value: "real" stores the single-precision bit pattern,
// "int" the value truncated (values from 2^31 on by the unsigned conversion). 6 for
// another type, and for an integer outside the 32-bit range.
error UserDataWord(const fCString& type, const fCString& value, int32_t& word)
{
    const float number = value.ToFloat();
    if (type == fCString(u"real")) {
        // Copies the bits instead of converting, so 1.0 is stored as 0x3F800000 and has to be
        // copied back into a float to be read.
        std::memcpy(&word, &number, sizeof word);
        return kNoErr;
    }
    if (type != fCString(u"int"))
        return kErrBadParam;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The test comes first because converting an out-of-range float to an integer is undefined in
    // C++.
    if (!(number >= -2147483648.0f && number < 4294967296.0f))
        return kErrBadParam;
    // 3000000000 does not fit int32_t, so 2^31 is taken off first, leaving 852516352. Adding it
    // back as unsigned gives 0xB2D05E00, stored as -1294967296.
    if (number >= 2147483648.0f)
        word = int32_t(uint32_t(int64_t(number - 2147483648.0f)) + 0x80000000u);
    else
        word = int32_t(number);
    return kNoErr;
}

} // namespace

namespace {

bool HasValue(fCMemFile* data)
{
    // A long or a float takes four bytes: at position 7 of 10 three are left, so the readers below
    // fail and leave the caller's value as it was.
    return data->GetSize() - data->GetFilePos() >= 4;
}

} // namespace

error ReadWidgetDataLong(fCMemFile* data, int32_t& value)
{
    return HasValue(data) ? data->ReadLong(value) : kErrStreamReadWrite;
}

error ReadWidgetDataFloat(fCMemFile* data, float& value)
{
    return HasValue(data) ? data->ReadFloat(value) : kErrStreamReadWrite;
}

error ReadWidgetDataString(fCMemFile* data, fCString& text)
{
    error err = data->ReadString(text);
    // The last character read is dropped whatever it is, so a length of 5 becomes 4. The length
    // test keeps an empty string from deleting at -1.
    if (!err && text.length > 0)
        text.Delete(text.length - 1, 1);
    return err;
}

error ReadWidgetDataFlag(fCMemFile* data, int32_t& flag)
{
    int32_t value = 0;
    // Reads into a local so that a failed read leaves flag untouched. A stored 2 gives 0, not
    // true.
    error err = ReadWidgetDataLong(data, value);
    if (!err)
        flag = value == 1;
    return err;
}

CWidget::CWidgetDataHolder::~CWidgetDataHolder()
{
    hierarchyNames.RemoveAll();
    hierarchyTypes.RemoveAll();
}

CWidget* CWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CWidget>(id, stream, index);
}

CWidget* CWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CWidget>(name, stream, index);
}

error CWidget::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    if (error err = LocateResourceChunk(this, TypeID(), id, stream, index))
        return err;
    return ReadData(stream);
}

error CWidget::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    if (error err = LocateResourceChunkByName(this, TypeID(), name, stream, index))
        return err;
    return ReadData(stream);
}

error CWidget::ReadData(fCStream* stream)
{
    // Each call has its own list of children, so a child read while its parent is still being
    // built cannot mix its names with the parent's. ReadDataChunk fills the list and
    // ConstructHierarchy walks it.
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}

// Tries the table of four-byte values first, then user data, then the child list. Any other tag is
// reported and refused, so a tag of another kind must be dealt with before it gets here. Table
// values are stored after their read has succeeded, so a failed one leaves its field as it was.
error CWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    for (const sBaseTag& entry : kBaseTags) {
        if (entry.tag != tag)
            continue;
        if (entry.kind == eValue::kIgnored) {
            int32_t ignored = 0;
            // The result is not checked, so a failed read does not fail the chunk.
            data->ReadLong(ignored);
            return kNoErr;
        }
        int32_t value = 0;
        float number = 0;
        error err = entry.kind == eValue::kFloat ? ReadWidgetDataFloat(data, number)
                                                 : ReadWidgetDataLong(data, value);
        if (err) {
            ReportError(kErrResourceRead, entry.message);
            return err;
        }
        const int32_t flag = value == 1;
        switch (tag) {
        case FourCC("xpos"):
            mLayout.x = number;
            break;
        case FourCC("ypos"):
            mLayout.y = number;
            break;
        case FourCC("xsiz"):
            mLayout.width = number;
            break;
        case FourCC("ysiz"):
            mLayout.height = number;
            break;
        case FourCC("xpsr"):
            mLayout.xRelative = flag;
            break;
        case FourCC("ypsr"):
            mLayout.yRelative = flag;
            break;
        case FourCC("xpsd"):
            mLayout.xFromFarEdge = flag;
            break;
        case FourCC("ypsd"):
            mLayout.yFromFarEdge = flag;
            break;
        case FourCC("xgrd"):
            mLayout.xAtRightEdge = flag;
            break;
        case FourCC("ygrd"):
            mLayout.yAtBottomEdge = flag;
            break;
        case FourCC("xcnt"):
            mLayout.xCentred = flag;
            break;
        case FourCC("ycnt"):
            mLayout.yCentred = flag;
            break;
        case FourCC("xszr"):
            ApplySizeMode(value, mLayout.widthRelative, mLayout.widthInset);
            break;
        case FourCC("yszr"):
            ApplySizeMode(value, mLayout.heightRelative, mLayout.heightInset);
            break;
        case FourCC("vsbl"):
            mVisible = flag;
            break;
        case FourCC("actv"):
            mActive = flag;
            break;
        case FourCC("focs"):
            mCanGetFocus = flag;
            break;
        case FourCC("sipr"):
            mStayInParent = flag;
            break;
        case FourCC("opac"):
            mOpacity = value;
            break;
        case FourCC("opct"):
            mOpaqueThreshold = value;
            break;
        case FourCC("prop"):
            mPropagateOpacity = flag;
            break;
        case FourCC("oblt"):
            mOpaqueBlit = flag;
            break;
        default:
            if (flag)
                SetEventMask(entry.eventBit, 0);
            else
                ClearEventMask(entry.eventBit);
            break;
        }
        return kNoErr;
    }

    if (tag == kTagUserData) {
        // "3|real|1.0" splits into index 3 and a rest, then the rest into type and value, so slot
        // 3 receives 0x3F800000. The second split is skipped once the first has failed.
        fCString text, index, rest, type, value;
        error err = ReadWidgetDataString(data, text);
        if (!err && (err = text.SplitAt(index, rest, fCString(u"|"))) == 0)
            err = rest.SplitAt(type, value, fCString(u"|"));
        if (err) {
            ReportError(kErrResourceRead, "Widget usrd.");
            return err;
        }
        const int32_t slot = index.ToLong();
        if (slot >= 8) {
            ReportError(kErrResourceRead, "Widget usrd index too high.");
            return kErrBadParam;
        }
        int32_t word = 0;
        if ((err = UserDataWord(type, value, word))) {
            ReportError(kErrResourceRead, "Widget usrd.");
            return err;
        }
        SetUserData(uint32_t(slot), word); // a negative index stores nothing
        return kNoErr;
    }

    if (tag == kTagHierarchy) {
        if (!holder)
            return kErrBadParam; // nowhere to list the children
        int32_t count = 0;
        if (error err = ReadWidgetDataLong(data, count)) {
            ReportError(kErrResourceRead, "Widget hierarchy entries.");
            return err;
        }
        // A count of zero or less adds nothing and succeeds. Each entry needs a four-byte type, so
        // a count larger than the data ends in a read error; entries added before it stay in the
        // holder.
        for (int32_t i = 0; i < count; ++i) {
            fCString name;
            int32_t type = 0;
            if (error err = ReadWidgetDataString(data, name)) {
                ReportError(kErrResourceRead, "Widget hierarchy names.");
                return err;
            }
            if (error err = ReadWidgetDataLong(data, type)) {
                ReportError(kErrResourceRead, "Widget hierarchy type.");
                return err;
            }
            // Names and types stay in step: a name whose type cannot follow is taken back.
            error err = holder->hierarchyNames.Add(name);
            if (!err && (err = holder->hierarchyTypes.Add(uint32_t(type))))
                holder->hierarchyNames.RemoveAt(holder->hierarchyNames.count - 1);
            if (err) {
                ReportError(kErrResourceRead, "Widget hierarchy entries.");
                return err;
            }
        }
        return kNoErr;
    }

    ReportError(kErrResourceRead, "Unrecognised chunk in widget.");
    return kErrBadParam;
}

error CWidget::ConstructHierarchy(CWidgetDataHolder* holder, fCStream* stream)
{
    // A widget without listed children returns before the depth test, so leaves use up no depth.
    if (!holder || holder->hierarchyTypes.count == 0)
        return kNoErr;
    // Depths 0 to 63 go on, which allows 64 nested levels; the 65th is refused before the guard
    // counts it.
    if (sHierarchyDepth >= kMaxHierarchyDepth) {
        ReportError(kErrObjectCreation, "Widget hierarchy nested too deeply.");
        return kErrResourceRead;
    }
    sDepthGuard depth;
    for (int32_t i = 0; i < holder->hierarchyTypes.count; ++i) {
        // A reference into the holder's array, so the holder must stay unchanged while the child
        // is built.
        const fCString& name = holder->hierarchyNames[i];
        // Counted before building: widget 20000 is still built and 20001 is refused. Children of
        // children count too, since the outermost level alone resets the number.
        if (++sHierarchyWidgets > kMaxHierarchyWidgets) {
            ReportError(kErrObjectCreation, "Widget hierarchy too large.");
            return kErrResourceRead;
        }
        // A failure ends the loop; nothing here removes the children already built.
        if (!ConstructWidgetByName(name, holder->hierarchyTypes[i], this, stream)) {
            ReportError(kErrObjectCreation, name.ToSystemText());
            return kErrResourceRead;
        }
    }
    return kNoErr;
}
