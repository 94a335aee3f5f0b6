/*
 * Turns paper settings into a tagged stream and back, and finds the grain picture that those
 * settings name. Read walks the chunks and hands each payload to ReadField, whose tag numbers must
 * match the ones Write emits. On the grain side, MakeGrainMap copies an embedded grain directly,
 * or takes the 32-bit picture from GetGrainImage and reduces it to 8 bits. Names pass through
 * GrainFileName before any folder is searched, so a path inside a paper name is cut to its last
 * part. Images returned here are new objects that the caller deletes, while grainImage is merely
 * borrowed.
 */
#include "painting/layers/CCanvasInfo.h"

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageUtilities.h"

namespace {

// The text of a string id; a string without a buffer when there is no table.
// The text of a folder name, or the fallback when the table lacks it.
fCString FolderName(uint32_t id, const char16_t* fallback)
{
    fCString text = TableText(id);
    // A text that starts with a percent sign counts as missing, just like an empty one; Write
    // treats the header text the same way.
    if (text.IsEmpty() || text[0] == u'%')
        text = fallback;
    return text;
}

// The image file of that name in one folder, loaded as 32 bits; null when the file
// is not there or does not load.
CImage* LoadGrainFile(const fCFolderRef& folder, const fCString& fileName)
{
    fCFRef file;
    // GetFileRef returns an error code, so a nonzero result means failure here. The tests run left
    // to right, and file is filled before FileExists looks at it.
    if (folder.GetPath().IsEmpty() || folder.GetFileRef(fileName, file) || !FileExists(file))
        return nullptr;
    CImage* image = new CImage;
    if (!image)
        return nullptr;
    // The file stream refuses folders, devices and pipes, and the loader refuses
    // pictures above the pixel limit before it allocates.
    if (LoadImage(file, image) != kNoErr) {
        delete image;
        return nullptr;
    }
    return image;
}

// A new image of the source's size in plain memory, filled by convert (target
// navigator, source navigator); null when anything fails.
template <typename Image, typename Nav, typename SourceNav, typename Convert>
Image* NewConvertedImage(CImageBase* source, Convert convert)
{
    Image* image = new Image;
    if (!image)
        return nullptr;
    error err = image->SetSize(source->GetWidth(), source->GetHeight());
    if (!err) {
        Nav target(image);
        SourceNav from(source);
        // Both navigators must be locked before convert touches pixels. They live in this inner
        // block so that they are gone before a failed image is deleted below.
        err = target.IsLocked() && from.IsLocked() ? convert(&target, &from) : kErrOutOfMemory;
    }
    if (err) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace

fCString CCanvasInfo::GrainFileName(const fCString& paperName)
{
    int32_t start = paperName.GetLength();
    // Walks back to just after the last slash: "a/b/c.png" gives "c.png", and a name without a
    // slash is taken whole.
    while (start > 0 && paperName[start - 1] != u'/')
        --start;
    fCString fileName = paperName.Mid(start, paperName.GetLength() - start);
    return IsSingleComponentName(fileName) ? fileName : fCString();
}

error CCanvasInfo::Read(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->Rewind();
    fCString line;
    if (!err)
        err = stream->ReadString(line);
    if (err)
        return err;
    // ReadString leaves one closing character on the line, which must go before the text can equal
    // the header.
    if (line.GetLength() > 0)
        line.Delete(line.GetLength() - 1, 1);
    const fCString header = TableText(kStrPaperFileHeader);
    if (line.HasBuffer() && header.HasBuffer() && !(line == header))
        return kErrBadParam;

    const int64_t streamLength = stream->Length();
    while (!stream->FileEnd()) {
        // The chunk's start is kept because both the length check and the jump to the next chunk
        // count from it. The 12 bytes are the 4-byte tag and the 8-byte length. In a stream of 100
        // bytes, a chunk at 60 may hold at most 28. The check subtracts rather than adds, so a
        // huge length cannot overflow it.
        const int64_t position = stream->GetFilePos();
        uint32_t tag = 0;
        int64_t length = 0;
        if ((err = stream->ReadULong(tag)) || (err = stream->ReadLongLong(length)))
            return err;
        // A chunk must end inside the stream: seeking past the end would grow a
        // memory stream instead of ending the walk.
        if (length <= 0 || length > streamLength - position - 12)
            return kErrInvalidFile;
        if ((err = ReadField(stream, tag)))
            return err;
        // The jump ignores how much ReadField consumed, so unknown tags are skipped and a payload
        // longer than its field does no harm to the next chunk.
        if ((err = stream->SetFilePos(position + length + 12)))
            return err;
    }
    return kNoErr;
}

error CCanvasInfo::ReadField(fCStream* stream, uint32_t tag)
{
    if (!stream)
        return kErrBadParam;
    // Reads into a local text first, so a failed read leaves the field as it was. The closing
    // character is dropped as in Read.
    auto readText = [stream](fCString& field) {
        fCString text;
        error err = stream->ReadString(text);
        if (err)
            return err;
        if (text.GetLength() > 0)
            text.Delete(text.GetLength() - 1, 1);
        return field.Assign(text);
    };
    switch (tag) {
    case 0:
        return stream->ReadLong(version);
    case 1:
        return readText(name);
    case 2:
        return readText(paperName);
    case 3:
        // Stored even when the read fails, as the bytes that arrived.
        return stream->ReadULong(paperColour.value);
    case 4:
        return stream->ReadLong(paperOpacity);
    // The float tags do not follow the numbers in the field names: 5 to 9 stand for grain values
    // 4, 5, 2, 1 and 3. Write uses the same order, and changing one side alone would swap values
    // in existing files.
    case 5:
        return stream->ReadFloat(grainValue4);
    case 6:
        return stream->ReadFloat(grainValue5);
    case 7:
        return stream->ReadFloat(grainValue2);
    case 8:
        return stream->ReadFloat(grainValue1);
    case 9:
        return stream->ReadFloat(grainValue3);
    default:
        return kNoErr;
    }
}

error CCanvasInfo::Write(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->Rewind();
    if (err)
        return err;
    const fCString header = TableText(kStrPaperFileHeader);
    if (header.IsEmpty() || header[0] == u'%')
        return kErrObjectCreation;
    if ((err = stream->WriteString(header, 1)))
        return err;
    // The chain stops at the first error, leaving the chunks before it in the stream. grainImage
    // and shareGrain have no tag and are not stored.
    if ((err = WriteTaggedLong(stream, 0, 1)) || (err = WriteTaggedString(stream, 1, name)) ||
        (err = WriteTaggedString(stream, 2, paperName)) || (err = WriteTaggedULong(stream, 3, paperColour)) ||
        (err = WriteTaggedLong(stream, 4, paperOpacity)) ||
        (err = WriteTaggedFloat(stream, 5, grainValue4)) ||
        (err = WriteTaggedFloat(stream, 6, grainValue5)) ||
        (err = WriteTaggedFloat(stream, 7, grainValue2)) ||
        (err = WriteTaggedFloat(stream, 8, grainValue1)) || (err = WriteTaggedFloat(stream, 9, grainValue3)))
        return err;
    return kNoErr;
}

error CCanvasInfo::SaveToFile(const fCFPath& path)
{
    fCFile file;
    error err = file.Open(path, fCFile::kWriteEmptied);
    if (!err)
        err = Write(&file);
    // Close runs even after a failed open or write. The earlier error wins, and a failure to close
    // is reported when all before it went well.
    const error closed = file.Close();
    return err ? err : closed;
}

CImage* CCanvasInfo::GetGrainImage() const
{
    if (paperName.IsEmpty())
        return HasEmbeddedGrain() ? NewConvertedImage<CImage, CImNav, CImNav8>(grainImage, ConvertNav8To32)
                                  : nullptr;
    if (gResources)
        if (CImage* image = CImage::NewFromRes(paperName))
            return image;

    const fCString fileName = GrainFileName(paperName);
    if (fileName.IsEmpty())
        return nullptr;
    fCFolderRef canvases;
    // SetFolderReference returns an error code, so the folder is searched when it yields zero. A
    // missing or unloadable file falls through to the user's folder.
    if (!canvases.SetFolderReference(FolderName(kStrCanvasesFolder, u"Canvases"), 0))
        if (CImage* image = LoadGrainFile(canvases, fileName))
            return image;
    fCFolderRef papers;
    // Each step extends the same folder reference, so the order of the calls is the order of the
    // path. The first failure ends the search with null.
    if (!GetApplicationSupportFolder(papers) && !papers.AppendFolder(u"Velmora 2") &&
        !papers.AppendFolder(FolderName(kStrPapersFolder, u"Papers")))
        return LoadGrainFile(papers, fileName);
    return nullptr;
}

CImage8* CCanvasInfo::MakeGrainMap() const
{
    if (paperName.IsEmpty())
        return HasEmbeddedGrain() ? NewConvertedImage<CImage8, CImNav8, CImNav8>(
                                        grainImage, [](CImNav8* t, CImNav8* s) { return CopyNav(t, s); })
                                  : nullptr;
    CImage* image = GetGrainImage();
    if (!image)
        return nullptr;
    // The 32-bit picture is an intermediate owned here, so it is deleted whether or not the
    // conversion gave a map.
    CImage8* map = NewConvertedImage<CImage8, CImNav8, CImNav>(image, ConvertNav32To8);
    delete image;
    return map;
}

bool CCanvasInfo::HasEmbeddedGrain() const
{
    return grainImage && grainImage->GetWidth() > 0 && grainImage->GetHeight() > 0;
}
