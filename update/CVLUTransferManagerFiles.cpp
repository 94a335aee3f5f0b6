// The file-data lists of the transfer manager: the local list, a received list, and
// the files received for its marked entries, all in the data folder.
#include <cstring>
#include <vector>

#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "update/CVLUTransferManager.h"
#include "update/UpdateBodies.h"
#include "update/UpdateMessages.h"

namespace {

// A file received for a listed entry is read whole, at most this much.
constexpr int64_t kReceivedFileLimit = 16 << 20;

// The text of a list (at most kFileListLimit bytes): 16-bit after a byte-order mark,
// else 8-bit (Mac Roman); 0 units are left out. Made at its final size at once.
error DecodeListText(const uint8_t* bytes, size_t n, fCString& text)
{
    // The decoders below expect a string without a buffer, so any earlier value is dropped first.
    text.Empty();
    // FF FE marks little-endian units and FE FF big-endian ones, so the first byte alone picks the
    // order. The mark itself is skipped, and a list of just those two bytes decodes to empty text.
    if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return UnitText(bytes + 2, bytes + n, bytes[0] == 0xFE, text);
    return MacRomanText(bytes, n, text);
}

// The non-empty lines of a list's text (as ForEachLine sees them), counting no
// further than limit + 1.
int32_t CountListLines(const fCString& text, int32_t limit)
{
    int32_t count = 0;
    bool filled = false;
    // The index runs one past the end and reads a line break there, so a last line without a break
    // still counts. For example, "a", CR, LF, CR, LF, "b" gives 2, since the empty stretches never
    // set filled.
    for (int32_t i = 0; i <= text.GetLength() && count <= limit; ++i) {
        char16_t c = i < text.GetLength() ? text[i] : u'\n';
        if (c == u'\r' || c == u'\n') {
            count += filled ? 1 : 0;
            filled = false;
        } else if (c != u' ' && c != u'\t') {
            filled = true;
        }
    }
    return count;
}

// A list read whole and decoded: kErrStreamReadWrite above kFileListLimit bytes,
// kErrOutOfRange above kFileListEntryLimit lines.
error ReadListText(fCStream& stream, std::vector<uint8_t>& bytes, fCString& text)
{
    if (error result = ReadWholeStream(stream, CVLUTransferManager::kFileListLimit, bytes))
        return result;
    if (error result = DecodeListText(bytes.data(), bytes.size(), text))
        return result;
    // Counting comes before any line is parsed, so a list with too many lines is refused before it
    // changes any of the manager's lists.
    if (CountListLines(text, CVLUTransferManager::kFileListEntryLimit) >
        CVLUTransferManager::kFileListEntryLimit)
        return kErrOutOfRange;
    return kNoErr;
}

// Calls take for every trimmed, non-empty line (ended by CR, LF or either pair).
template <typename Take>
error ForEachLine(const fCString& text, Take take)
{
    int32_t n = text.GetLength(), start = 0;
    // The end of the text closes a line just as a break does. The LF of a CR LF pair yields an
    // empty line, which is skipped below, so pairs need no special case.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\r' && text[i] != u'\n')
            continue;
        fCString line = text.Mid(start, i - start);
        start = i + 1;
        line.Trim(fCString::kWhitespace);
        if (line.IsEmpty())
            continue;
        // The first error stops the walk, but whatever take stored for earlier lines stays stored.
        if (error result = take(line))
            return result;
    }
    return kNoErr;
}

} // namespace

error ReadWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& bytes)
{
    if (error result = stream.Rewind())
        return result;
    int64_t length = stream.Length();
    if (length < 0 || length > limit)
        return kErrStreamReadWrite;
    // The length was checked against limit above, so this allocation is bounded. If the read then
    // fails, the vector already has its full size and its contents must not be used.
    bytes.resize(static_cast<size_t>(length));
    return length > 0 ? stream.ReadBytes(bytes.data(), length) : kNoErr;
}

error ViewWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& storage, const uint8_t*& data,
                      size_t& size)
{
    // On this path storage is left untouched. On the other path data points into storage, so the
    // caller must keep storage alive and unresized as long as data is used.
    if (auto* memory = dynamic_cast<fCMemFile*>(&stream)) {
        if (error result = memory->Rewind())
            return result;
        int64_t length = memory->GetSize();
        if (length < 0 || length > limit)
            return kErrStreamReadWrite;
        data = memory->GetData();
        size = size_t(length);
        // A null pointer is accepted only together with size 0, an empty stream.
        return data || size == 0 ? kNoErr : kErrStreamReadWrite;
    }
    if (error result = ReadWholeStream(stream, limit, storage))
        return result;
    data = storage.data();
    size = storage.size();
    return kNoErr;
}

// Creates the folder on first use. The path comes back without a closing slash, which
// GetDataFolder adds; an empty string means that no folder could be found or made.
fCString CVLUTransferManager::DefaultDataFolder()
{
    fCFolderRef data;
    if (GetApplicationSupportFolder(data) != kNoErr)
        return fCString();
    fCString path = data.GetPath();
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/')
        path += u"/";
    path += u"Velmora 2";
    fCFolderRef folder(path);
    if (!folder.Exists() && folder.Create() != kNoErr)
        return fCString();
    return path;
}

fCString CVLUTransferManager::GetDataFolder() const
{
    fCString folder = mDataFolder.IsEmpty() ? DefaultDataFolder() : mDataFolder;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    return folder;
}

// Lines starting with * or + change the manager (mVersionText, mExtraLines) and leave entry as it
// was. Other lines have the form folder|code%name, where the folder and the name may be missing.
error CVLUTransferManager::ParseFileDataLine(const fCString& line, CFileData& entry)
{
    if (line.IsEmpty())
        return kNoErr;
    if (line[0] == u'*') {
        mVersionText = line.Mid(1, line.GetLength() - 1);
        return kNoErr;
    }
    if (line[0] == u'+')
        return mExtraLines.Add(line.Mid(1, line.GetLength() - 1));
    fCString before, name;
    fCString text(line);
    if (text.SplitAt(before, name, u"%") != 0) {
        before = text;
        name.Empty();
    }
    name.Trim(fCString::kWhitespace);
    before.Trim(fCString::kWhitespace);
    fCString folder, code;
    if (!before.IsEmpty() && before[0] == u'|') {
        code = before.Mid(1, before.GetLength() - 1);
    } else if (before.SplitAt(folder, code, u"|") != 0) {
        folder = before;
        code.Empty();
    }
    folder.Trim(fCString::kWhitespace);
    code.Trim(fCString::kWhitespace);
    entry.mFolder = folder;
    entry.mName = name;
    // The first two characters of the code are the identifier and the rest is the version:
    // "Data|0312%a.txt" gives folder "Data", identifier 3, version 12 and name "a.txt".
    entry.mIdentifier = code.Left(2).ToLong();
    entry.mVersion = code.Mid(2, code.GetLength() - 2).ToLong();
    // The entry is already filled in when it is refused, so callers must go by the result and not
    // by its fields.
    return entry.IsSafeTarget() ? kNoErr : kErrBadParam;
}

// The first local entry with the same identifier decides. Versions are compared for equality only:
// with 12 held locally, a received 11 counts as different just as 13 does.
bool CVLUTransferManager::HasLocalEntry(const CFileData& entry) const
{
    for (int32_t i = 0; i < mLocalList.GetCount(); ++i) {
        if (mLocalList[i].mIdentifier == entry.mIdentifier)
            return mLocalList[i].mVersion == entry.mVersion;
    }
    return false;
}

// Has to run before ParseFileList, which compares each received entry with mLocalList; against an
// empty local list every received entry would be marked as needing an update.
error CVLUTransferManager::LoadLocalFileData()
{
    fCFile file;
    fCFPath path(GetDataFolder() + u"vlufiledata.txt", fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    if (error result = file.Open(path, fCFile::kRead))
        return result;
    std::vector<uint8_t> bytes;
    fCString text;
    if (error result = ReadListText(file, bytes, text))
        return result;
    return ForEachLine(text, [&](const fCString& line) -> error {
        CFileData entry;
        // The parse call stands first so that * and + lines still reach the manager's members,
        // although they never become entries. Lines that fail to parse are skipped and do not end
        // the load.
        if (ParseFileDataLine(line, entry) != kNoErr || line[0] == u'*' || line[0] == u'+')
            return kNoErr;
        return mLocalList.Add(entry);
    });
}

error CVLUTransferManager::ParseFileList(fCStream& body)
{
    std::vector<uint8_t> bytes;
    fCString text;
    if (error result = ReadListText(body, bytes, text))
        return result;
    // The undecoded bytes are kept because InstallReplacements later writes the list out exactly
    // as it was received. A false answer from Resize matters only when there are bytes to hold.
    if (!mReceivedListCopy.Resize(uint32_t(bytes.size()), 0) && !bytes.empty())
        return kErrOutOfMemory;
    if (!bytes.empty())
        std::memcpy(mReceivedListCopy.data, bytes.data(), bytes.size());
    // Extra lines gathered from the local list or an earlier received one would otherwise be sent
    // along with the new results.
    mExtraLines.RemoveAll();
    if (error result = ForEachLine(text, [&](const fCString& line) -> error {
            CFileData entry;
            if (line[0] == u'*' || line[0] == u'+')
                return ParseFileDataLine(line, entry);
            // An entry that would leave the data folder is dropped.
            if (ParseFileDataLine(line, entry) != kNoErr)
                return kNoErr;
            entry.mNeedsUpdate = HasLocalEntry(entry) ? 0 : 1;
            fCString upper(entry.mName);
            upper.MakeUpper();
            // The updater's own entry, matched in any letter case, is kept apart from
            // mReceivedList, so InstallReplacements does not install it.
            if (upper == u"VELMORAUPDATER.EXE") {
                mUpdaterEntry = entry;
                return kNoErr;
            }
            return mReceivedList.Add(entry);
        }))
        return result;

    // Element 0 is the version text and the extra lines follow in list order. The array is a
    // local, so the receiver must not keep the pointer after this function returns.
    fCArray<fCString> list;
    if (list.Add(mVersionText) != kNoErr)
        return kErrOutOfMemory;
    for (int32_t i = 0; i < mExtraLines.GetCount(); ++i) {
        if (list.Add(mExtraLines[i]) != kNoErr)
            return kErrOutOfMemory;
    }
    if (error answer = SendToDocumentTarget(kMsgUpdateResults, this, MessageArg(&list)))
        return answer;
    // Reached only when the target answered without an error; otherwise the state stays as it was.
    mState = 5;
    return kNoErr;
}

fCString CVLUTransferManager::MakeTempFileName() const
{
    fCString folder = GetDataFolder();
    for (int32_t n = 1;; ++n) {
        fCString path = folder + u"VLUTemp" + fCString(n) + u".vlu";
        // Takes the lowest free number but creates nothing, so a second call before the file
        // exists returns the same name.
        if (!fCFolderRef(path).Exists())
            return path;
    }
}

fCString CVLUTransferManager::MakeUpdaterFileName() const
{
    fCString folder = GetDataFolder();
    for (int32_t n = 1;; ++n) {
        fCString path = folder + u"VelmoraUpdater" + fCString(n) + u".exe";
        if (!fCFolderRef(path).Exists())
            return path;
    }
}

error CVLUTransferManager::WriteReceivedFile(fCStream& body)
{
    if (!mCurrentEntry)
        return kErrBadParam;
    std::vector<uint8_t> bytes;
    if (error result = ReadWholeStream(body, kReceivedFileLimit, bytes))
        return result;
    // Set only after the body was read, so an oversized body leaves the entry's earlier value
    // alone. Every received file gets a name of this pattern, and InstallFile later gives it the
    // entry's own name.
    mCurrentEntry->mReceivedFile = MakeUpdaterFileName();
    // A new file of its own: ordinary permissions, never executable.
    fCFile file;
    fCFPath path(mCurrentEntry->mReceivedFile, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    if (error result = file.Open(path, fCFile::kWriteEmptied))
        return result;
    return bytes.empty() ? kNoErr : file.WriteBytes(bytes.data(), int64_t(bytes.size()));
}

error CVLUTransferManager::InstallFile(CFileData& entry)
{
    if (!entry.IsSafeTarget() || entry.mReceivedFile.IsEmpty())
        return kErrBadParam;
    fCString folder = GetDataFolder();
    if (folder.IsEmpty())
        return kErrObjectCreation;
    fCString sub(entry.mFolder);
    // List folders are separated by colons: "Data:Maps" becomes "Data/Maps/" below the data
    // folder.
    sub.ReplaceChar(u':', u'/');
    if (!sub.IsEmpty()) {
        folder += sub;
        folder += u"/";
        fCFolderRef target(folder);
        if (error result = target.Create())
            return result;
    }
    fCString target = folder + entry.mName;
    if (MovePath(entry.mReceivedFile, target) == kNoErr)
        return kNoErr;
    // Copying is the fallback for a failed move. The source is deleted only after the copy
    // succeeded, and a failed delete is ignored because the target is already in place.
    if (error result = CopyPath(entry.mReceivedFile, target, 0))
        return result;
    DeletePath(entry.mReceivedFile);
    return kNoErr;
}

// The list is saved last, once every marked entry is installed. An error on the way, such as a
// marked entry without a received file, returns before the save, while files already installed
// stay in place.
error CVLUTransferManager::InstallReplacements()
{
    for (int32_t i = 0; i < mReceivedList.GetCount(); ++i) {
        if (!mReceivedList[i].mNeedsUpdate)
            continue;
        if (error result = InstallFile(mReceivedList[i]))
            return result;
    }
    const CMemBlockT<unsigned char>& copy = mReceivedListCopy;
    return SaveFileDurably(GetDataFolder() + u"vlufiledatareplacement.txt", false,
                           [&](fCStream& stream) -> error {
                               return copy.count ? stream.WriteBytes(copy.data, int64_t(copy.count)) : kNoErr;
                           });
}
