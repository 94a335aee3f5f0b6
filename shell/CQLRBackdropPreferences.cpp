// The settings file: what the painter chose (the option switches, the tools and their
// settings, the colour, the window, where the side panes sit, the recent paintings,
// the stencils, the folder of the last picture opened as a painting) written at quit
// and read back at the next start.
//
// Tagged items (Fennik/Files/fTaggedItems.h) without a header, in the writer's order
// below; the reader takes them in any order and steps over tags it does not know.
// Each payload is copied (at most kMaxPayload bytes) before its value is read, so no
// reader of an item can reach past it, and every value is held to its range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "panes/CColPick.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL3FrisketPicker.h"
#include "panes/PaneMessages.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tools/CToolBase.h"
#include "tools/ToolMessages.h"

namespace {

constexpr uint32_t kStrProductFolder = 3000000001;
constexpr uint32_t kStrPreferencesUnreadable = 3000000012;
constexpr char16_t kVendorFolder[] = u"Quorvane";
constexpr char16_t kPreferencesFile[] = u"Velmora.prs";

// The largest payload the reader takes; a longer item is stepped over.
constexpr int64_t kMaxPayload = int64_t(1) << 20;

enum : uint32_t
{
    kTagSounds = 0xFF003013,
    kTagTransitions = 0xFF003094,
    kTagStartTool = 0xFF003004,
    kTagToolSettings = 0xFF003082,
    kTagColour = 0xFF00301B,
    kTagColourValue = 0xFF00308E,
    kTagDisplayMode = 0xFF003022,
    kTagPlacement = 0xFF003021,
    kTagPressureCurve = 0xFF00301F,
    kTagGlobalOption = 0xFF0030A0,
    kTagColourView = 0xFF003020,
    kTagPointerMode = 0xFF003095,
    kTagPointerStyle = 0xFF003202,
    kTagColourPickerSlide = 0xFF003096,
    kTagToolPickerSlide = 0xFF003097,
    kTagMenuBarSlide = 0xFF003099,
    kTagToolControlsSlide = 0xFF00309A,
    kTagToolControlsPlace = 0xFF00309E,
    kTagLayerStackSlide = 0xFF003305,
    kTagLayerStackBottom = 0xFF003306,
    kTagToolboxSlide = 0xFF003A00,
    kTagRecentMaximum = 0xFF003900,
    kTagRecentPath = 0xFF003901,
    kTagBackground = 0xFF0030A1,
    kTagSizeUnit = 0xFF003403,
    kTagCanvasView = 0xFF003A02,
    kTagTablet = 0xFF003A01,
    kTagRootOption = 0xFF003A03,
    kTagStencilPath = 0xFF003700,
    // Ours, after the design's items: the folder the last picture opened as a painting
    // came from, where that command's dialog opens.
    kTagPictureFolder = 0xFF003902,
};

// The panes whose slide state is kept, in the writer's order. A pane that joins the
// root later needs only its row here (and its tag above).
struct sSlideItem
{
    uint32_t tag;
    ePaneSlot slot;
};
constexpr sSlideItem kSlideItems[] = {
    {kTagColourPickerSlide, kPaneColourPicker}, {kTagToolPickerSlide, kPaneToolPicker},
    {kTagMenuBarSlide, kPaneMenuBar},           {kTagToolControlsSlide, kPaneToolControls},
    {kTagLayerStackSlide, kPaneLayerStack},     {kTagToolboxSlide, kPaneToolbox},
};

// The window's placement when the file says it does not fill the screen.
constexpr float kWindowWidth = 1024.0f;
constexpr float kWindowHeight = 768.0f;

constexpr int32_t kMaxRecent = 100;
constexpr int32_t kMaxColourView = 5;
constexpr int32_t kMaxSizeUnit = 3;

constexpr char16_t kBlanks[] = u"\t \n\r";

bool IsMissingText(const fCString& text)
{
    return text.IsEmpty() || (text.length >= 2 && text.data[0] == u'%' && text.data[1] == u'%');
}

int32_t LongAt(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return int32_t(value);
}

float FloatAt(const uint8_t* bytes)
{
    const uint32_t bits = uint32_t(LongAt(bytes));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A string item's text: UTF-16 units up to the line end (or a 0 unit).
fCString TextAt(const uint8_t* bytes, int64_t length)
{
    fCString text;
    for (int64_t i = 0; i + 1 < length; i += 2) {
        const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\n' || unit == u'\r' || unit == 0)
            break;
        if (text.AppendUnit(unit))
            break;
    }
    return text;
}

const fCArray<CToolBase*>* ToolList(CQLRBackdrop* root)
{
    const fCArray<CToolBase*>* tools = nullptr;
    if (root->QueryDocumentTarget(kMsgToolList, root, MessageArg(&tools)))
        return nullptr;
    return tools;
}

// The layer stack's bottom edge joins with the layer stack's class: it takes the
// value through its own setter.
void ApplyLayerStackBottom(CVL2Pane* /*layerStack*/, int32_t /*bottom*/) {}

} // namespace

// ---- the place -----------------------------------------------------------------------

fCString CQLRBackdrop::PreferencesPath(bool create)
{
    CAppBase* app = GetAppBase();
    fCStringTable* table = app ? app->GetStringTable() : nullptr;
    const fCString product = table ? table->GetString(kStrProductFolder, 0) : fCString();
    // Without the program's texts there is no folder of its own to use.
    if (IsMissingText(product) || !IsSingleComponentName(product))
        return fCString();
    fCFolderRef folder;
    if (GetPreferencesFolder(folder))
        return fCString();
    for (const fCString& name : {fCString(kVendorFolder), product}) {
        if (folder.AppendFolder(name))
            return fCString();
        if (create && !folder.Exists() && CreateFolder(folder))
            return fCString();
    }
    fCString path = folder.GetPath();
    path.AppendText(kPreferencesFile);
    return path;
}

error CQLRBackdrop::SavePreferences()
{
    const fCString path = PreferencesPath(true);
    if (path.IsEmpty())
        return kNoErr;
    return SavePreferencesTo(path);
}

error CQLRBackdrop::LoadPreferences()
{
    const fCString path = PreferencesPath(false);
    if (path.IsEmpty())
        return 2;
    return LoadPreferencesFrom(path);
}

namespace {

// A write-only stream into memory that writes as a file stream does (a memory
// stream's texts carry a terminating zero unit that the file's do not).
class FileBytesStream : public fCStream
{
public:
    FileBytesStream() : fCStream(kFileStream) {}
    std::vector<uint8_t> bytes;

    error ReadBytes(void*, int64_t) override { return kErrStreamReadWrite; }
    error ReadBytes(void*, int64_t, int64_t& read) override
    {
        read = 0;
        return kErrStreamReadWrite;
    }
    error WriteBytes(const void* buffer, int64_t count) override
    {
        if (count < 0 || (count > 0 && !buffer))
            return kErrBadParam;
        const auto* from = static_cast<const uint8_t*>(buffer);
        const size_t end = mPosition + size_t(count);
        if (end > bytes.size())
            bytes.resize(end);
        std::copy(from, from + count, bytes.begin() + std::ptrdiff_t(mPosition));
        mPosition = end;
        return kNoErr;
    }
    error Rewind() override { return SetFilePos(0); }
    error FastForward() override { return SetFilePos(int64_t(bytes.size())); }
    using fCStream::GetFilePos;
    error GetFilePos(int64_t& position) override
    {
        position = int64_t(mPosition);
        return kNoErr;
    }
    int64_t GetFilePos() override { return int64_t(mPosition); }
    error SetFilePos(int64_t position) override
    {
        if (position < 0 || uint64_t(position) > bytes.size())
            return kErrBadParam;
        mPosition = size_t(position);
        return kNoErr;
    }
    bool FileEnd() override { return mPosition >= bytes.size(); }
    int64_t Length() override { return int64_t(bytes.size()); }
    bool IsOpen() override { return true; }

private:
    size_t mPosition = 0;
};

// The settings as the writer puts them into the file.
error WrittenBytes(CQLRBackdrop& root, std::vector<uint8_t>& bytes)
{
    FileBytesStream items;
    if (error err = root.WritePreferences(&items))
        return err;
    bytes = std::move(items.bytes);
    return kNoErr;
}

} // namespace

error CQLRBackdrop::SavePreferencesTo(const fCString& path)
{
    if (path.IsEmpty())
        return kErrBadParam;
    std::vector<uint8_t> items;
    if (error err = WrittenBytes(*this, items))
        return err;
    // Through a new file renamed over the old one: a quit that fails half-way keeps
    // the settings of the run before.
    return mSettingsFile.Save(path, items);
}

void CQLRBackdrop::TakePreferencesBase(const fCString& path)
{
    std::vector<uint8_t> items;
    if (!path.IsEmpty() && !WrittenBytes(*this, items))
        mSettingsFile.SetBase(path, std::move(items));
}

error CQLRBackdrop::LoadPreferencesFrom(const fCString& path)
{
    fCFile file;
    if (path.IsEmpty() || file.Open(fCFRef(path), fCFile::kRead))
        return 2;
    const error err = ReadPreferences(&file);
    TakePreferencesBase(path);
    return err;
}

// ---- writing -------------------------------------------------------------------------

error CQLRBackdrop::WritePreferences(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    if (error err = WriteTaggedLong(stream, kTagSounds, mSoundsEnabled))
        return err;
    if (error err = WriteTaggedLong(stream, kTagTransitions, mTransitionsEnabled))
        return err;

    int32_t toolID = 0;
    if (error err = QueryDocumentTarget(kMsgCurrentToolID, this, MessageArg(&toolID)))
        return err;
    if (error err = WriteTaggedLong(stream, kTagStartTool, toolID))
        return err;

    const fCArray<CToolBase*>* tools = nullptr;
    if (error err = QueryDocumentTarget(kMsgToolList, this, MessageArg(&tools)))
        return err;
    if (tools) {
        fCMemFile record;
        for (int32_t i = 0; i < tools->count; ++i) {
            CToolBase* tool = (*tools)[i];
            if (!tool)
                continue;
            if (error err = tool->WriteSettings(&record))
                return err;
            if (error err = WriteTaggedBytes(stream, kTagToolSettings, record.GetData(), record.GetSize()))
                return err;
            record.Empty();
        }
    }

    CPixel colour;
    if (error err = QueryDocumentTarget(kMsgCurrentColour, this, MessageArg(&colour)))
        return err;
    if (error err = WriteTaggedLong(stream, kTagColour, int32_t(uint32_t(colour) | 0xFF000000u)))
        return err;
    float colourValue = 0.0f;
    if (error err = QueryDocumentTarget(kMsgColourValue, this, MessageArg(&colourValue)))
        return err;
    if (error err = WriteTaggedFloat(stream, kTagColourValue, colourValue))
        return err;

    CAppWindow* window = GetAppWindow();
    if (error err = WriteTaggedLong(stream, kTagDisplayMode, window ? window->GetFullScreenMode() : 0))
        return err;
    if (error err = WriteTaggedLong(stream, kTagPlacement, window ? window->GetFillScreen() : 0))
        return err;
    if (error err = WriteTaggedFloat(stream, kTagPressureCurve, gPressureCurveStrength))
        return err;
    int32_t option = 0;
    QueryDocumentTarget(kMsgGlobalOption, this, MessageArg(&option));
    if (error err = WriteTaggedLong(stream, kTagGlobalOption, option))
        return err;
    auto* picker = static_cast<CColPick*>(mPanes[kPaneColourPicker]);
    if (error err = WriteTaggedLong(stream, kTagColourView, picker ? picker->GetMode() : mColourPickerView))
        return err;
    if (error err = WriteTaggedLong(stream, kTagPointerMode, mCursorManager.GetPointerMode()))
        return err;
    if (error err = WriteTaggedLong(stream, kTagPointerStyle, mCursorManager.GetPointerStyle()))
        return err;

    // The panes' slide states and places, each only for a pane that exists.
    for (const sSlideItem& item : kSlideItems) {
        CVL2Pane* pane = mPanes[item.slot];
        if (!pane)
            continue;
        if (error err = WriteTaggedLong(stream, item.tag, pane->GetSlideState()))
            return err;
        CWidget* paneRoot = pane->GetRootWidget();
        if (item.slot == kPaneToolControls && paneRoot) {
            const float place = Height() > 0 ? float(paneRoot->GetRect().top) / float(Height()) : 0.0f;
            if (error err = WriteTaggedFloat(stream, kTagToolControlsPlace, place))
                return err;
        }
        if (item.slot == kPaneLayerStack && paneRoot) {
            if (error err = WriteTaggedLong(stream, kTagLayerStackBottom, paneRoot->GetRect().bottom))
                return err;
        }
    }

    int32_t maximum = 0;
    if (!QueryDocumentTarget(kMsgRecentMaximum, this, MessageArg(&maximum))) {
        if (error err = WriteTaggedLong(stream, kTagRecentMaximum, maximum))
            return err;
    }
    // Oldest first: reading adds each at the front, so the newest ends first again.
    int32_t count = 0;
    if (!QueryDocumentTarget(kMsgRecentCount, this, MessageArg(&count))) {
        for (int32_t index = count - 1; index >= 0; --index) {
            sRecentEntry entry;
            entry.index = index;
            if (QueryDocumentTarget(kMsgRecentEntry, this, MessageArg(&entry)))
                continue;
            if (entry.path.TrimCopy(kBlanks).IsEmpty())
                continue;
            if (error err = WriteTaggedString(stream, kTagRecentPath, entry.path))
                return err;
        }
    }

    if (error err = WriteTaggedULong(stream, kTagBackground, uint32_t(GetBackgroundColour())))
        return err;
    if (error err = WriteTaggedLong(stream, kTagSizeUnit, mSizeUnit))
        return err;
    if (error err = WriteTaggedLong(stream, kTagCanvasView, mCanvasViewOption))
        return err;
    if (error err = WriteTaggedLong(stream, kTagTablet, mTabletInput))
        return err;
    if (error err = WriteTaggedLong(stream, kTagRootOption, mRootOption))
        return err;
    // The stencil picker's recent list, or the one read at start-up while there is
    // no picker.
    fCArray<fCString> pickerPaths;
    auto* stencilPicker = dynamic_cast<CVL3FrisketPicker*>(mPanes[kPaneFrisketPicker]);
    if (stencilPicker)
        stencilPicker->GetFrisketNames(pickerPaths);
    const fCArray<fCString>& paths = stencilPicker ? pickerPaths : mStencilPaths;
    for (int32_t i = 0; i < paths.count; ++i)
        WriteTaggedString(stream, kTagStencilPath, paths[i]);
    if (!mPictureFolder.IsEmpty())
        WriteTaggedString(stream, kTagPictureFolder, mPictureFolder);
    return kNoErr;
}

// ---- reading -------------------------------------------------------------------------

error CQLRBackdrop::ReadPreferences(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    fCTaggedItemReader items(stream);
    CMemBlock payload(0, 0);
    for (;;) {
        bool found = false;
        const error err = items.Next(found);
        if (err == kErrInvalidFile || (!err && !found))
            break; // cut short, a length below 0 or past the end, or the end: a quiet stop
        if (err) {
            if (CAppBase* app = GetAppBase()) {
                fCStringTable* table = app->GetStringTable();
                app->ShowErrorMessage(err,
                                      table ? table->GetString(kStrPreferencesUnreadable, 0) : fCString());
            }
            break;
        }
        const int64_t length = items.GetLength();
        if (length > kMaxPayload)
            continue;
        if (payload.count < uint32_t(length) && !payload.Resize(uint32_t(std::max<int64_t>(length, 16)), 0))
            continue;
        if (length > 0 && stream->ReadBytes(payload.data, length))
            break;
        ReadPreferenceItem(items.GetTag(), payload.data, length);
    }
    return kNoErr;
}

void CQLRBackdrop::ReadPreferenceItem(uint32_t tag, const uint8_t* payload, int64_t length)
{
    // Every item but the tool records and the strings holds one 4-byte value.
    const bool hasWord = length >= 4;
    const int32_t word = hasWord ? LongAt(payload) : 0;
    switch (tag) {
    case kTagSounds:
        if (hasWord)
            mSoundsEnabled = word == 1 ? 1 : 0;
        return;
    case kTagTransitions:
        if (hasWord)
            mTransitionsEnabled = word == 1 ? 1 : 0;
        return;
    case kTagStartTool:
        if (hasWord)
            mStartToolID = word;
        return;
    case kTagToolSettings: {
        const fCArray<CToolBase*>* tools = hasWord ? ToolList(this) : nullptr;
        CToolBase* tool = tools ? FindToolByID(*tools, word) : nullptr;
        if (!tool)
            return;
        // The record is read from its own copy, checked by the tool's reader.
        fCMemFile record;
        if (record.WriteBytes(payload, length) || record.Rewind())
            return;
        tool->ReadSettings(&record, length);
        return;
    }
    case kTagColour:
        if (hasWord)
            SendToDocumentTarget(kMsgColour, this, int64_t(uint32_t(word) | 0xFF000000u));
        return;
    case kTagDisplayMode:
        if (CAppWindow* window = GetAppWindow(); window && hasWord)
            window->SetFullScreenMode(word);
        return;
    case kTagPlacement:
        // The window was made in its windowed place: only the other state moves it, so
        // a start does not re-place the window it has just shown.
        if (CAppWindow* window = GetAppWindow();
            window && hasWord && (word != 0) != (window->GetFillScreen() != 0)) {
            const fCRPoint keep(-1.0f, -1.0f);
            if (word == 0) {
                fCRPoint size(kWindowWidth, kWindowHeight);
                window->SetPlacement(kPlaceCentreH | kPlaceCentreV, size, keep, 1);
            } else {
                fCRPoint size = keep;
                window->SetPlacement(kPlaceFillScreen, size, keep, 1);
            }
        }
        return;
    case kTagPressureCurve:
        if (hasWord) {
            float value = FloatAt(payload);
            SendToDocumentTarget(kMsgPressureCurve, this, MessageArg(&value));
        }
        return;
    case kTagGlobalOption:
        if (hasWord) {
            int32_t value = word;
            SendToDocumentTarget(kMsgGlobalOption, this, MessageArg(&value));
        }
        return;
    case kTagColourView:
        if (hasWord) {
            mColourPickerView = std::clamp(word, 0, kMaxColourView);
            if (auto* picker = static_cast<CColPick*>(mPanes[kPaneColourPicker]))
                picker->SetMode(mColourPickerView);
        }
        return;
    case kTagPointerMode:
        if (hasWord)
            mCursorManager.SetPointerMode(word);
        return;
    case kTagPointerStyle:
        if (hasWord)
            mCursorManager.SetPointerStyle(word);
        return;
    case kTagToolControlsPlace: {
        CVL2Pane* pane = mPanes[kPaneToolControls];
        CWidget* paneRoot = pane ? pane->GetRootWidget() : nullptr;
        if (!paneRoot || !hasWord)
            return;
        float place = FloatAt(payload);
        place = std::isnan(place) ? 0.0f : std::clamp(place, 0.0f, 1.0f);
        int32_t y = RoundHalfAway(float(Height()) * place);
        y = std::min(y, Height() - paneRoot->Height());
        if (y < 1)
            y = 0;
        paneRoot->SetYPosition(y, 0);
        return;
    }
    case kTagLayerStackBottom:
        if (hasWord && mPanes[kPaneLayerStack])
            ApplyLayerStackBottom(mPanes[kPaneLayerStack], word);
        return;
    case kTagRecentMaximum:
        if (hasWord) {
            int32_t maximum = std::clamp(word, 0, kMaxRecent);
            SendToDocumentTarget(kMsgRecentMaximum, this, MessageArg(&maximum));
        }
        return;
    case kTagRecentPath: {
        fCString path = TextAt(payload, length);
        if (!path.TrimCopy(kBlanks).IsEmpty())
            SendToDocumentTarget(kMsgRecentDocument, this, MessageArg(&path));
        return;
    }
    case kTagBackground:
        if (hasWord)
            SetBackgroundColour(CPixel(uint32_t(word)), 0);
        return;
    case kTagSizeUnit:
        if (hasWord)
            mSizeUnit = std::clamp(word, 0, kMaxSizeUnit);
        return;
    case kTagCanvasView:
        if (hasWord) {
            mCanvasViewOption = word;
            int32_t value = word;
            SendToDocumentTarget(kMsgWheelPans, this, MessageArg(&value));
        }
        return;
    case kTagTablet:
        if (hasWord) {
            mTabletInput = word;
            if (auto* app = dynamic_cast<CQLRApp*>(GetAppBase()))
                app->SetTabletFlag(word);
        }
        return;
    case kTagRootOption:
        if (hasWord)
            mRootOption = word;
        return;
    case kTagStencilPath: {
        fCString path = TextAt(payload, length);
        path.Trim(kBlanks);
        if (!path.IsEmpty())
            mStencilPaths.Add(path);
        return;
    }
    case kTagPictureFolder:
        mPictureFolder = TextAt(payload, length);
        mPictureFolder.Trim(kBlanks);
        return;
    default:
        for (const sSlideItem& item : kSlideItems) {
            if (item.tag == tag) {
                if (hasWord && word != 0 && mPanes[item.slot])
                    mPanes[item.slot]->SetSlideState(1, 0);
                return;
            }
        }
        return;
    }
}
