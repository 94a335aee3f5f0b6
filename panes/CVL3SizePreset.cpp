/*
 * Reads, checks and writes canvas size presets, and finds the user folder they are saved in. A
 * load copies the file into memory and hands it to the stream reader, which demands the header
 * line and then walks the tagged items, putting known values straight into the fields. The reader
 * does not judge those values, so a caller has to ask IsValid after a load. A save runs the other
 * way: the dialog gives a path and WriteTo supplies the bytes to the durable file writer.
 */
#include "panes/CVL3SizePreset.h"

#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"

namespace {

constexpr uint32_t kStrProductFolder = 3000000001; // "Velmora 2"
constexpr uint32_t kStrPresetFolder = 3000000283;
constexpr uint32_t kStrPresetExtension = 3000000284;
constexpr uint32_t kStrPresetHeader = 3000000285;
constexpr uint32_t kStrDefaultName = 3000000383;
constexpr uint32_t kStrFileTypeName = 3000000384;
constexpr uint32_t kStrCannotSave = 3000000385;
constexpr char16_t kVersionDigit[] = u"1";
// The save dialog's own entry for preset files.
constexpr eFileType kPresetFileType = eFileType(0x7E01);
constexpr uint32_t kAnyMacType = FourCC("????");
// Longest header line read before the header is refused.
constexpr int32_t kMaxHeaderUnits = 256;

// One leading percent sign is enough to count as missing, so a table text that really begins with
// one would be replaced by its fallback.
bool Missing(const fCString& text)
{
    return text.IsEmpty() || text.data[0] == u'%';
}

// One line of UTF-16LE units up to LF (dropped), then a CR right after it dropped too.
error ReadHeaderLine(fCStream& stream, fCString& line)
{
    // A line of 256 units without an LF ends in kErrBadParam, which bounds the work on a file that
    // is no preset.
    for (int32_t n = 0; n < kMaxHeaderUnits; ++n) {
        uint16_t unit = 0;
        if (error err = stream.ReadUShort(unit))
            return err;
        if (unit == 0x000A) {
            // The CR is optional. When something else follows the LF, the position goes back,
            // because those two bytes already belong to the first item's tag.
            const int64_t after = stream.GetFilePos();
            uint16_t next = 0;
            if (stream.FileEnd() || stream.ReadUShort(next) || next != 0x000D)
                return stream.SetFilePos(after);
            return kNoErr;
        }
        line.AppendUnit(char16_t(unit));
    }
    return kErrBadParam;
}

void ShowSaveError(error code)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, TableText(kStrCannotSave, 0, u"%%"));
}

} // namespace

CVL3SizePreset::CVL3SizePreset() = default;

int32_t CVL3SizePreset::IsValid() const
{
    // Infinity would pass the tests for above 0, so finiteness is tested on its own. The starting
    // values of -1 make a fresh preset fail until width, height, resolution and unit have all been
    // read.
    const bool finite = std::isfinite(mWidth) && std::isfinite(mHeight) && std::isfinite(mResolution);
    return finite && mWidth > 0.0f && mHeight > 0.0f && mResolution >= 10.0f && mResolution <= 6000.0f &&
           mUnit >= 0 && mUnit <= 3;
}

fCString CVL3SizePreset::HeaderText()
{
    const fCString text = TableText(kStrPresetHeader, 0, u"%%");
    return Missing(text) ? fCString() : text;
}

error CVL3SizePreset::ReadFrom(fCStream& stream)
{
    return ReadFrom(stream, HeaderText());
}

error CVL3SizePreset::ReadFrom(fCStream& stream, const fCString& header)
{
    fCString line;
    // An empty header has to be refused here: Left(0) would equal it and any first line would
    // pass.
    if (header.IsEmpty() || ReadHeaderLine(stream, line) != kNoErr)
        return kErrBadParam;
    line.Trim(fCString(u"\t \n\r"));
    // Just the start of the line is compared, so the version digit after the header text is not
    // checked.
    if (line.Left(header.length) != header)
        return kErrBadParam;

    const int64_t end = stream.Length();
    while (!stream.FileEnd()) {
        const int64_t start = stream.GetFilePos();
        uint32_t tag = 0;
        int64_t length = 0;
        if (error err = stream.ReadULong(tag))
            return err;
        if (error err = stream.ReadLongLong(length))
            return err;
        // The 12 bytes are the tag (4) and the length (8). In a stream of 56 bytes, an item
        // starting at 40 has 56 - 52 = 4 bytes left, so a float fits and a length of 5 is refused.
        // Comparing the length with what is left avoids adding an unchecked length to a position.
        const int64_t left = end - (start + 12);
        if (length <= 0 || length > left)
            return kErrInvalidFile;
        const bool known = tag == kPresetTagWidth || tag == kPresetTagHeight || tag == kPresetTagResolution ||
                           tag == kPresetTagUnit;
        // The known values take four bytes; with a shorter item the read would run into the next
        // one.
        if (known && length < 4)
            return kErrInvalidFile;
        error err = kNoErr;
        switch (tag) {
        case kPresetTagWidth:
            err = stream.ReadFloat(mWidth);
            break;
        case kPresetTagHeight:
            err = stream.ReadFloat(mHeight);
            break;
        case kPresetTagResolution:
            err = stream.ReadFloat(mResolution);
            break;
        case kPresetTagUnit:
            err = stream.ReadLong(mUnit);
            break;
        default:
            break;
        }
        if (err)
            return err;
        // Moves to the item's declared end, which skips unknown items and any extra bytes of known
        // ones. As the length is at least 1, each pass advances and the loop ends.
        if (error seek = stream.SetFilePos(start + 12 + length))
            return seek;
    }
    return kNoErr;
}

error CVL3SizePreset::LoadFromFile(const fCFRef& file)
{
    fCFile stream;
    if (error err = stream.Open(file, fCFile::kRead))
        return err;
    if (stream.Length() > kMaxFileBytes)
        return kErrInvalidFile;
    fCMemFile memory;
    if (error err = LoadMemFile(memory, &stream))
        return err;
    // ReadFrom starts at the current position, so the copy is rewound first. The name is set
    // before the content is parsed and stays changed when parsing fails.
    memory.SetFilePos(0);
    mName = file.GetFileTitle();
    return ReadFrom(memory);
}

error CVL3SizePreset::WriteTo(fCStream& stream) const
{
    const fCString header = HeaderText();
    if (header.IsEmpty())
        return kErrObjectCreation;
    const fCString line = header + fCString(kVersionDigit);
    for (int32_t i = 0; i < line.length; ++i)
        if (error err = stream.WriteUShort(uint16_t(line.data[i])))
            return err;
    // LF comes before CR, the order ReadHeaderLine expects.
    if (error err = stream.WriteUShort(0x000A))
        return err;
    if (error err = stream.WriteUShort(0x000D))
        return err;
    if (error err = WriteTaggedFloat(&stream, kPresetTagWidth, mWidth))
        return err;
    if (error err = WriteTaggedFloat(&stream, kPresetTagHeight, mHeight))
        return err;
    if (error err = WriteTaggedFloat(&stream, kPresetTagResolution, mResolution))
        return err;
    return WriteTaggedLong(&stream, kPresetTagUnit, mUnit);
}

error CVL3SizePreset::GetUserFolder(fCFolderRef& folder, int32_t create)
{
    const fCString product = TableText(kStrProductFolder, 0, u"%%");
    const fCString name = TableText(kStrPresetFolder, 0, u"%%");
    if (Missing(product) || Missing(name) || !IsSingleComponentName(name))
        return kErrObjectCreation;
    fCFolderRef data;
    if (GetApplicationSupportFolder(data) || data.AppendFolder(product) || data.AppendFolder(name))
        return kErrObjectCreation;
    // The product folder is made first when it is missing, then the preset folder inside it. The
    // caller's folder is assigned after all steps have worked, so a failure leaves it as it was.
    if (create && !FolderExists(data)) {
        fCFolderRef parent;
        data.GetParent(parent);
        if (!FolderExists(parent) && parent.Create())
            return kErrObjectCreation;
        if (data.Create())
            return kErrObjectCreation;
    }
    folder = data;
    return kNoErr;
}

error CVL3SizePreset::SaveToFile() const
{
    fCFolderRef folder;
    if (error err = GetUserFolder(folder, 1)) {
        ShowSaveError(err);
        return kNoErr;
    }
    fCString extension = TableText(kStrPresetExtension, 0, u"%%");
    if (Missing(extension))
        extension = fCString(u".vsz");
    fCString name = TableText(kStrDefaultName, 0, u"%%");
    if (Missing(name))
        name = fCString(u"New Size");
    fCFRef chosen;
    if (error err = folder.GetFileRef(name + extension, chosen)) {
        ShowSaveError(err);
        return kNoErr;
    }
    fCFTypeList list;
    fCString typeName = TableText(kStrFileTypeName, 0, u"%%");
    if (Missing(typeName))
        typeName = fCString(u"Size");
    // The type list gets the extension without its dot, while the proposed file name above keeps
    // it.
    fCString bare = extension;
    if (!bare.IsEmpty() && bare.data[0] == u'.')
        bare = bare.Mid(1, bare.length - 1);
    list.AddCustomType(kPresetFileType, typeName, bare, kAnyMacType);
    list.mAllFiles = 0;
    list.SetSelectedType(kPresetFileType);
    if (error err = ChooseSaveFile(chosen, &list)) {
        // kErrHandled is the cancelled dialog and is passed over in silence.
        if (err != kErrHandled)
            ShowSaveError(err);
        return kNoErr;
    }
    const error err =
        SaveFileDurably(chosen.GetPath(), false, [this](fCStream& stream) { return WriteTo(stream); });
    if (err)
        ShowSaveError(err);
    return kNoErr;
}
