/*
 * Chooses the interface language at start-up, names its string file, and later fills and answers
 * the language menu. FindLanguages has to run first: it fills mLanguageFolders, and a folder's
 * position in that array is the item number that BuildLanguageList gives the list and SetLanguage
 * takes back. Codes are matched through FindLanguageFolder, while string file paths come from the
 * folder's own name. A choice made in the menu changes mLanguageCode and the saved file but leaves
 * mRunLanguage alone, hence the notice that follows it.
 */
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "shell/CQLRApp.h"

namespace {

constexpr char16_t kLanguagesFolder[] = u"Languages";
constexpr char16_t kStringFileName[] = u"system.fsf";
constexpr char16_t kLanguageChoiceFile[] = u"language.prs";
constexpr char16_t kLanguageNameKey[] = u"VL3_StringFileLanguage";
constexpr char16_t kLanguageNoticeKey[] = u"VL3_LanguageChangeNotification";
constexpr uint32_t kStrSeparator = 3000000083;
constexpr uint32_t kStrLanguageNotChanged = 3000000441;
constexpr uint32_t kStrSystemLanguageNotice = 3000000520;

// Null selects DetectUILanguage. SystemLanguageNumber looks at it on each call, so a source set
// later counts from the next lookup on.
CQLRApp::LanguageSource gLanguageSource = nullptr;

// Only the first two units are tested, so "%%" with anything after it counts as missing. An empty
// text does not, and callers that cannot use one test for it as well.
bool IsMissingText(const fCString& text)
{
    return text.length >= 2 && text.data[0] == u'%' && text.data[1] == u'%';
}

// The text of id in the application's table; empty without a table.
fCString TableText(uint32_t id)
{
    if (CAppBase* app = GetAppBase())
        return app->GetStringTable()->GetString(id, 0);
    return fCString(kStringTableError);
}

// Equal without regard to letter case; an empty text equals nothing.
bool SameCode(const fCString& a, const fCString& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.length == b.length && a.CompareNoCase(b) == 0;
}

// A folder's own name: its path's last component, extension and all.
fCString FolderName(const fCFolderRef& folder)
{
    fCString path = folder.GetPath();
    // Trailing slashes go first, or the last component would come out empty: ".../Languages/FR/"
    // is cut to ".../Languages/FR", which then yields "FR". A path without any slash is taken
    // whole.
    while (path.length > 1 && path.data[path.length - 1] == u'/')
        path.Delete(path.length - 1, 1);
    const int32_t slash = path.FindLastOneOf(fCString(u"/"));
    return slash < 0 ? path : path.Mid(slash + 1, path.length - slash - 1);
}

} // namespace

// ---- the table ------------------------------------------------------------------------

int32_t CQLRApp::LanguageStringID(const fCString& code)
{
    struct Entry
    {
        const char16_t* code;
        uint32_t id;
    };
    // The ids run from kFirstLanguageStringID to kLastLanguageStringID without a gap, so a
    // language added at the end moves the last constant too.
    static constexpr Entry kTable[] = {
        {u"EN", 3000000038},   {u"FR", 3000000039},  {u"DE", 3000000040}, {u"NL", 3000000041},
        {u"IT", 3000000042},   {u"ES", 3000000043},  {u"JA", 3000000044}, {u"RU", 3000000045},
        {u"CN", 3000000046},   {u"SCN", 3000000046}, {u"CH", 3000000046}, {u"SCH", 3000000046},
        {u"PT", 3000000047},   {u"TR", 3000000048},  {u"EL", 3000000049}, {u"PB", 3000000050},
        {u"ESLA", 3000000051}, {u"KO", 3000000052},
    };
    // mLanguageCode is empty until FindLanguages has chosen. SameCode matches an empty code to
    // nothing, so without this test the answer would be 0 instead of English.
    if (code.IsEmpty())
        return int32_t(kFirstLanguageStringID);
    for (const Entry& entry : kTable) {
        if (SameCode(code, fCString(entry.code)))
            return int32_t(entry.id);
    }
    return 0;
}

const char16_t* CQLRApp::LanguageCodeForNumber(int32_t number)
{
    // The position is the system language number, so the order is fixed: 3 gives "IT", 7 "SCH" and
    // 15 "KO". It is not the order of the table in LanguageStringID.
    static constexpr const char16_t* kCodes[] = {u"EN", u"FR", u"DE", u"IT", u"ES", u"NL", u"RU",   u"SCH",
                                                 u"CH", u"JA", u"EL", u"TR", u"PT", u"PB", u"ESLA", u"KO"};
    // A number out of range gives an empty string, not null, so callers may test the first unit
    // directly.
    return number >= 0 && number < 16 ? kCodes[number] : u"";
}

void CQLRApp::SetSystemLanguageSource(LanguageSource source)
{
    gLanguageSource = source;
}

int32_t CQLRApp::SystemLanguageNumber()
{
    return gLanguageSource ? gLanguageSource() : DetectUILanguage();
}

// ---- folders ----------------------------------------------------------------------------

error CQLRApp::GetLanguagesRootFolder(fCFolderRef* folder) const
{
    if (!folder)
        return kErrBadParam;
    // Built in a local, so the caller's reference is written only once the folder is known to
    // exist.
    fCFolderRef root;
    fCString path(mResourcesFolderName);
    path.AppendUnit(u':');
    path.AppendText(kLanguagesFolder);
    if (root.SetFolderReference(path, 0) || !FolderExists(root))
        return kErrObjectCreation;
    *folder = root;
    return kNoErr;
}

int32_t CQLRApp::FindLanguageFolder(const fCString& code) const
{
    // Where "fr" and "FR" can stand side by side, the first one in the list wins.
    for (int32_t i = 0; i < mLanguageFolders.count; ++i) {
        if (mLanguageFolders[i] && SameCode(FolderName(*mLanguageFolders[i]), code))
            return i;
    }
    return -1;
}

error CQLRApp::GetLanguageFolder(fCFolderRef* folder) const
{
    if (!folder)
        return kErrBadParam;
    if (mLanguageCode.IsEmpty())
        return kNoErr;
    // The folder the code matched, by its own name; else the code as it stands.
    const int32_t index = FindLanguageFolder(mLanguageCode);
    fCFolderRef found;
    if (index >= 0) {
        found = *mLanguageFolders[index];
    } else if (GetLanguagesRootFolder(&found) || found.AppendFolder(mLanguageCode)) {
        return kErrObjectCreation;
    }
    // A folder listed at start-up may have been removed since, so it is looked for again before
    // the reference is handed out.
    if (!FolderExists(found))
        return kErrObjectCreation;
    *folder = found;
    return kNoErr;
}

void CQLRApp::DeleteLanguageFolders()
{
    // The array holds plain pointers, so the references are deleted before it is emptied. Folder
    // indexes given out earlier, such as the menu's items, no longer hold afterwards.
    for (int32_t i = 0; i < mLanguageFolders.count; ++i)
        delete mLanguageFolders[i];
    mLanguageFolders.RemoveAll();
}

error CQLRApp::OpenLanguageStrings(int32_t folder, fCFile& file) const
{
    if (folder < 0 || folder >= mLanguageFolders.count || !mLanguageFolders[folder])
        return kErrBadParam;
    fCFRef strings;
    if (error err = mLanguageFolders[folder]->GetFileRef(fCString(kStringFileName), strings))
        return err;
    // BuildLanguageList takes any error from here as the reason to leave the folder out of the
    // menu.
    if (!strings.Exists())
        return kErrFileNotFound;
    return file.Open(strings, fCFile::kRead);
}

// ---- the choice -----------------------------------------------------------------------

fCString CQLRApp::ReadLanguageChoice(fCStream& stream)
{
    fCString code;
    const int64_t length = stream.Length();
    // The length is tested before anything is read. The limit of 64 bytes is 32 UTF-16 units, far
    // more than a code such as "ESLA" needs.
    if (length <= 0 || length > kMaxLanguageFileBytes || stream.ReadString(code))
        return fCString();
    // A file edited by hand may end in a line end, and "FR" with one attached would match no
    // folder.
    code.TrimRight(u"\n\r");
    return code;
}

error CQLRApp::FindLanguages()
{
    DeleteLanguageFolders();
    fCFolderRef root;
    error err = GetLanguagesRootFolder(&root);
    if (!err) {
        fCArray<fCFRef*> files;
        err = GetFolderContents(root, &files, &mLanguageFolders);
        // The files in the folder are not wanted, but their references are ours to delete, also
        // after a failure.
        for (int32_t i = 0; i < files.count; ++i)
            delete files[i];
    }
    if (err) {
        ReportError(err, "Velmora couldn't access the 'Languages' folder in your Resources, you may need to "
                         "reinstall the application.");
        return err;
    }
    // Past this point the list has at least one folder, which the last fallback,
    // mLanguageFolders[0], relies on.
    if (mLanguageFolders.count == 0) {
        ReportError(kErrResourceNotFound,
                    "Velmora couldn't find any languages in your 'Languages' folder, you may "
                    "need to reinstall the application.");
        return kNoErr;
    }

    // The saved choice counts only when a folder has its name.
    fCString candidate;
    fCFolderRef support;
    fCFRef choice;
    // Both calls answer 0 for success. Any failure here only leaves the candidate empty, which is
    // then treated like the choice to follow the system.
    if (!GetAppSupportFolder(support) && !support.GetFileRef(fCString(kLanguageChoiceFile), choice) &&
        choice.Exists()) {
        fCFile file;
        if (!file.Open(choice, fCFile::kRead))
            candidate = ReadLanguageChoice(file);
    }
    const fCString systemCode(kSystemLanguageCode);
    if (candidate.IsEmpty() || candidate == systemCode) {
        if (const char16_t* code = LanguageCodeForNumber(SystemLanguageNumber()); code[0])
            candidate = fCString(code);
        if (candidate.IsEmpty() || candidate == systemCode)
            candidate = fCString(u"EN");
    }

    if (FindLanguageFolder(candidate) >= 0) {
        mLanguageCode = candidate;
    } else {
        // Reached when the candidate has no folder. With "KO" saved but not installed on a German
        // system, "DE" is tried, then "EN", then the first folder; a first folder "fr" gives "FR",
        // which still finds it because matching ignores case.
        const char16_t* system = LanguageCodeForNumber(SystemLanguageNumber());
        fCString code(system[0] ? system : u"EN");
        if (FindLanguageFolder(code) < 0) {
            if (FindLanguageFolder(fCString(u"EN")) >= 0) {
                code = fCString(u"EN");
            } else {
                code = FolderName(*mLanguageFolders[0]);
                code.MakeUpper();
            }
        }
        mLanguageCode = code;
        // Kept for this run only when it cannot be written.
        SaveLanguageChoice();
    }

    // The file names come from the folder as it is named on disk.
    const int32_t index = FindLanguageFolder(mLanguageCode);
    mRunLanguage = index >= 0 ? FolderName(*mLanguageFolders[index]) : mLanguageCode;
    fCString strings(kLanguagesFolder);
    strings.AppendUnit(u':');
    strings.Append(mRunLanguage);
    strings.AppendUnit(u':');
    strings.AppendText(kStringFileName);
    return SetStringFileName(strings);
}

// Writes the member, not an argument, so callers set mLanguageCode before the call. A failed save
// does not put the former code back.
error CQLRApp::SaveLanguageChoice()
{
    fCFolderRef support;
    fCFRef choice;
    if (GetAppSupportFolder(support) || support.GetFileRef(fCString(kLanguageChoiceFile), choice))
        return kErrStreamReadWrite;
    const fCString code = mLanguageCode;
    if (SaveFileDurably(choice.GetPath(), false,
                        [&code](fCStream& stream) { return stream.WriteString(code, 0); }))
        return kErrStreamReadWrite;
    return kNoErr;
}

// ---- the menu ---------------------------------------------------------------------------

error CQLRApp::BuildLanguageList(CTextList* list)
{
    if (!list)
        return kErrBadParam;
    list->RemoveAll();
    const fCString systemItem = TableText(uint32_t(kSystemLanguageItem));
    const bool hasSystemItem = !IsMissingText(systemItem) && !systemItem.IsEmpty();
    if (hasSystemItem)
        list->AddString(systemItem, kSystemLanguageItem);
    // The separator waits for the first language that has a name, so a list with only the system
    // item does not end in one.
    bool first = true;
    for (int32_t i = 0; i < mLanguageFolders.count; ++i) {
        fCFile file;
        if (OpenLanguageStrings(i, file))
            continue;
        const fCString name = fCStringTable::GetStringFromStream(&file, fCString(kLanguageNameKey), 0);
        if (IsMissingText(name) || name.IsEmpty())
            continue;
        if (first && hasSystemItem)
            list->AddString(TableText(kStrSeparator), int32_t(kStrSeparator));
        first = false;
        // The item is the folder's index, not its place in the menu: when folder 1 is skipped,
        // folder 2 still carries 2, as SetLanguage expects.
        list->AddString(name, i);
    }
    return kNoErr;
}

void CQLRApp::ShowLanguageNotice(int32_t folder)
{
    fCString notice;
    // A negative folder stands for the system's language, whose notice comes from the table in
    // use. Otherwise the notice is read from the chosen folder's own file, since that language is
    // not loaded in this run.
    if (folder < 0) {
        notice = TableText(kStrSystemLanguageNotice);
    } else {
        fCFile file;
        if (OpenLanguageStrings(folder, file))
            return;
        notice = fCStringTable::GetStringFromStream(&file, fCString(kLanguageNoticeKey), 0);
    }
    if (IsMissingText(notice))
        notice = fCString(u"Please restart Velmora for changes to take effect.");
    ShowStandardAlert(notice, fCString(u"Message"));
}

error CQLRApp::SetLanguage(int32_t item)
{
    int32_t folder = -1;
    fCString code;
    // As an int32_t, 3000000519 wraps to -1294966777, so this item cannot collide with a folder
    // index.
    if (item == kSystemLanguageItem) {
        code = fCString(kSystemLanguageCode);
    } else if (item >= 0 && item < mLanguageFolders.count && mLanguageFolders[item]) {
        folder = item;
        code = FolderName(*mLanguageFolders[item]);
    } else {
        ReportError(kErrBadParam, TableText(kStrLanguageNotChanged).ToSystemText());
        return kNoErr;
    }
    mLanguageCode = code;
    if (SaveLanguageChoice()) {
        ReportError(kErrObjectCreation, TableText(kStrLanguageNotChanged).ToSystemText());
        return kNoErr;
    }
    ShowLanguageNotice(folder);
    return kNoErr;
}

error CQLRApp::SetLanguageByCode(const fCString& code)
{
    // The system code names no folder, so it has to be caught before the search.
    if (code == fCString(kSystemLanguageCode))
        return SetLanguage(kSystemLanguageItem);
    const int32_t folder = FindLanguageFolder(code);
    if (folder < 0) {
        ReportError(kErrBadParam, TableText(kStrLanguageNotChanged).ToSystemText());
        return kNoErr;
    }
    // Kept in the caller's spelling, "fr" for a folder "FR", whereas SetLanguage stores the
    // folder's name. Both are found at the next start.
    mLanguageCode = code;
    if (SaveLanguageChoice()) {
        ReportError(kErrBadParam, TableText(kStrLanguageNotChanged).ToSystemText());
        return kNoErr;
    }
    ShowLanguageNotice(folder);
    return kNoErr;
}
