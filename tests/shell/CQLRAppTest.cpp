#include "shell/CQLRApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fennik/App/WindowLists.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Core/fStaticObjects.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Network/CResolver.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

// For every test of this program: the user's own data folder is out of reach (the
// language choice and the program's files go to a folder of the run), and before
// each test the application's table has an alert title for each error code, as the
// shipped tables have ("Error <code>"), since an error without a title is not shown.
struct ErrorTitles : testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        for (uint32_t code = 1; code < 32; ++code) {
            const std::string title = "Error " + std::to_string(code);
            gQLRApp.GetStringTable()->AddString(110000 + code, fCString(title.c_str()), fCString());
        }
    }
};
struct ShellTestEnvironment : testing::Environment
{
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (data.Path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (data.Path() / "config").c_str(), 1);
        testing::UnitTest::GetInstance()->listeners().Append(new ErrorTitles);
    }
    TempFolder data;
};
testing::Environment* const gShellTestEnvironment =
    testing::AddGlobalTestEnvironment(new ShellTestEnvironment);

std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

int32_t gSystemLanguage = 0;
int32_t SystemLanguage()
{
    return gSystemLanguage;
}

// A program folder of languages: Resources/Languages/<code>/system.fsf for each
// folder given a language name ("" for a string file without one, nullptr for no
// string file), and the language choice of the user.
struct LanguageTest : ::testing::Test
{
    void SetUp() override
    {
        CQLRApp::SetSystemLanguageSource(SystemLanguage);
        gSystemLanguage = 0;
        gQLRApp.SetProgramFolder(PathUnits(program.Path()));
        fs::create_directories(Languages());
        fs::remove_all(ChoiceFile().parent_path());
    }
    void TearDown() override
    {
        CQLRApp::SetSystemLanguageSource(nullptr);
        fs::remove_all(ChoiceFile().parent_path());
    }

    fs::path Languages() const { return program.Path() / "Resources" / "Languages"; }
    fs::path ChoiceFile() const
    {
        return fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora 2" / "language.prs";
    }

    void AddLanguage(const std::string& code, const char16_t* name, const char16_t* notice = nullptr)
    {
        fs::create_directories(Languages() / code);
        if (!name)
            return;
        Bytes bytes = StringRecord(3000000083u, u"VL2_MenuSeparator", u"-");
        if (name[0])
            bytes = Join({bytes, StringRecord(3000000037u, u"VL3_StringFileLanguage", name)});
        if (notice)
            bytes = Join({bytes, StringRecord(3000000521u, u"VL3_LanguageChangeNotification", notice)});
        WriteFileBytes(Languages() / code / "system.fsf", bytes);
    }
    void SaveChoice(const std::u16string& code)
    {
        fs::create_directories(ChoiceFile().parent_path());
        Bytes bytes;
        for (char16_t unit : code) {
            bytes.push_back(uint8_t(unit & 0xFF));
            bytes.push_back(uint8_t(unit >> 8));
        }
        WriteFileBytes(ChoiceFile(), bytes);
    }
    std::u16string SavedChoice() const
    {
        if (!fs::exists(ChoiceFile()))
            return u"(none)";
        const Bytes bytes = ReadFileBytes(ChoiceFile());
        std::u16string code;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            code += char16_t(bytes[i] | (bytes[i + 1] << 8));
        return code;
    }

    TempFolder program;
    CapturedAlerts alerts;
};

} // namespace

// This program links the application object itself: it is built before main and
// destroyed after the tests, and the program must exit cleanly under the
// address sanitizer.
TEST(StaticObjects, ApplicationObjectExistsBeforeMainWithEveryGroup)
{
    EXPECT_EQ(gApp, static_cast<fCAppServices*>(&gQLRApp));
    EXPECT_EQ(gApp->GetCreatorCode(), FourCC("VELM"));
    EXPECT_EQ(gSinCosTable[0].cos, 1.0f); // filled by the application's construction
    EXPECT_EQ(gGammaTable.forward[128], 1269);
    EXPECT_EQ(uint32_t(gBackgroundColours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
}

TEST(StaticObjects, ListsFilledDuringTheRunStayValidAtExit)
{
    // Filled and left filled: the lists are never destroyed, and their blocks are
    // still reachable when the process ends.
    ASSERT_EQ(gSecondWindowList->Add(&gQLRApp), kNoErr);
    EXPECT_EQ(gSecondWindowList->GetCount(), 1);
}

TEST(Languages, StringIDsOfTheCodes)
{
    const struct
    {
        const char16_t* code;
        int32_t id;
    } cases[] = {
        {u"", int32_t(3000000038)},
        {u"EN", int32_t(3000000038)},
        {u"fr", int32_t(3000000039)},
        {u"De", int32_t(3000000040)},
        {u"CN", int32_t(3000000046)},
        {u"SCN", int32_t(3000000046)},
        {u"ch", int32_t(3000000046)},
        {u"SCH", int32_t(3000000046)},
        {u"ESLA", int32_t(3000000051)},
        {u"PB", int32_t(3000000050)},
        {u"KO", int32_t(3000000052)},
        {u"ZHS", 0},
        {u"E", 0},
        {u"ENG", 0},
        {u"??", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQLRApp::LanguageStringID(fCString(c.code)), c.id) << Narrow(c.code);
    // The system's language numbers name the same codes.
    EXPECT_EQ(Text(fCString(CQLRApp::LanguageCodeForNumber(7))), u"SCH");
    EXPECT_EQ(Text(fCString(CQLRApp::LanguageCodeForNumber(14))), u"ESLA");
    EXPECT_EQ(Text(fCString(CQLRApp::LanguageCodeForNumber(16))), u"");
    EXPECT_EQ(Text(fCString(CQLRApp::LanguageCodeForNumber(-1))), u"");
}

TEST_F(LanguageTest, TheSavedChoiceCountsOnlyWhenAFolderHasItsName)
{
    const struct
    {
        std::vector<std::string> folders;
        const char16_t* saved; // nullptr: no file
        int32_t system;        // the system's language number
        const char16_t* code;
        const char16_t* stringFile;
        const char16_t* savedAfter;
    } cases[] = {
        // Case-blind, the code kept as saved, the file named after the folder.
        {{"EN", "FR"}, u"fr", 0, u"fr", u"Languages:FR:system.fsf", u"fr"},
        // "??" follows the system; a system language without a folder falls back to
        // EN, else to the first folder upper-cased, and the fallback is saved.
        {{"EN", "FR"}, u"??", 1, u"FR", u"Languages:FR:system.fsf", u"??"},
        {{"EN", "FR"}, u"??", 2, u"EN", u"Languages:EN:system.fsf", u"EN"},
        {{"fr", "it"}, u"??", 2, u"FR", u"Languages:fr:system.fsf", u"FR"},
        {{"DE", "FR"}, nullptr, 0, u"DE", u"Languages:DE:system.fsf", u"DE"},
        // A saved code that names no folder, and an empty one (which would match the
        // first folder with a case-blind compare that takes empty for anything).
        {{"DE", "EN"}, u"xx", 2, u"DE", u"Languages:DE:system.fsf", u"DE"},
        {{"DE", "EN"}, u"", 0, u"EN", u"Languages:EN:system.fsf", u""},
        // An unknown system language and a choice longer than any code.
        {{"DE", "EN"}, u"??", -1, u"EN", u"Languages:EN:system.fsf", u"??"},
        {{"DE", "EN"},
         u"DEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDE",
         2,
         u"DE",
         u"Languages:DE:system.fsf",
         u"DEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDEDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved ? Narrow(c.saved) : "no file");
        fs::remove_all(Languages());
        fs::remove_all(ChoiceFile().parent_path());
        for (const std::string& folder : c.folders)
            AddLanguage(folder, std::u16string(folder.begin(), folder.end()).c_str());
        if (c.saved)
            SaveChoice(c.saved);
        gSystemLanguage = c.system;

        ASSERT_EQ(gQLRApp.FindLanguages(), kNoErr);
        EXPECT_EQ(Text(gQLRApp.GetLanguageCode()), c.code);
        EXPECT_EQ(Text(gQLRApp.GetStringFileName()), c.stringFile);
        EXPECT_EQ(SavedChoice(), c.savedAfter ? c.savedAfter : u"(none)");
        // The string file opens on this case-sensitive file system.
        fCStringTable table;
        fCString path(u"Resources:");
        path.Append(gQLRApp.GetStringFileName());
        EXPECT_EQ(table.LoadFile(path, fCStringTable::kFirstWins), kNoErr);
        fCFolderRef folder;
        EXPECT_EQ(gQLRApp.GetLanguageFolder(&folder), kNoErr);
        EXPECT_TRUE(fs::exists(Narrow(Text(folder.GetPath())) + "system.fsf"));
    }
    EXPECT_EQ(alerts.count, 0);
    EXPECT_EQ(gQLRApp.GetLanguageFolder(nullptr), kErrBadParam);
}

TEST_F(LanguageTest, WithoutLanguagesStartUpStopsOrGoesOnAsTheFolderAllows)
{
    fs::remove_all(Languages());
    EXPECT_EQ(gQLRApp.FindLanguages(), kErrObjectCreation);
    EXPECT_TRUE(alerts.Saw(u"couldn't access the 'Languages' folder"));
    EXPECT_EQ(gQLRApp.LoadResourceFiles(), kErrObjectCreation);

    fs::create_directories(Languages());
    ASSERT_EQ(gQLRApp.SetStringFileName(fCString(u"system.fsf")), kNoErr);
    EXPECT_EQ(gQLRApp.FindLanguages(), kNoErr);
    EXPECT_TRUE(alerts.Saw(u"couldn't find any languages"));
    EXPECT_EQ(Text(gQLRApp.GetStringFileName()), u"system.fsf");
}

TEST_F(LanguageTest, TheMenuListsNamedLanguagesUnderTheirFolderIndexes)
{
    AddLanguage("AA", nullptr); // no string file
    AddLanguage("BB", u"");     // no language name
    AddLanguage("DE", u"Deutsch");
    AddLanguage("EN", u"English");
    ASSERT_EQ(gQLRApp.FindLanguages(), kNoErr);
    ASSERT_EQ(gQLRApp.GetLanguageFolderCount(), 4);

    CTextList list;
    list.AddString(fCString(u"old"), 7);
    ASSERT_EQ(gQLRApp.BuildLanguageList(&list), kNoErr);
    // The application's table has no system-language item here: no separator either.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Text(list.GetString(0)), u"Deutsch");
    EXPECT_EQ(list.GetID(0), 2);
    EXPECT_EQ(Text(list.GetString(1)), u"English");
    EXPECT_EQ(list.GetID(1), 3);

    fCStringTable* table = gQLRApp.GetStringTable();
    ASSERT_EQ(table->AddString(3000000519u, fCString(u"System Language"), fCString()), kNoErr);
    table->AddString(3000000083u, fCString(u"-"), fCString());
    ASSERT_EQ(gQLRApp.BuildLanguageList(&list), kNoErr);
    table->RemoveString(3000000519u);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetID(0), int32_t(3000000519u));
    EXPECT_EQ(list.GetID(1), int32_t(3000000083u));
    EXPECT_EQ(Text(list.GetString(1)), u"-");
    EXPECT_EQ(list.GetID(2), 2);
    EXPECT_EQ(gQLRApp.BuildLanguageList(nullptr), kErrBadParam);
}

TEST_F(LanguageTest, AChoiceIsSavedAndNoticedInTheLanguageChosen)
{
    AddLanguage("DE", u"Deutsch", u"Bitte neu starten.");
    AddLanguage("EN", u"English");
    AddLanguage("FR", nullptr);
    ASSERT_EQ(gQLRApp.FindLanguages(), kNoErr);
    ASSERT_EQ(Text(gQLRApp.GetLanguageCode()), u"EN");

    ASSERT_EQ(gQLRApp.SetLanguage(0), kNoErr);
    EXPECT_EQ(SavedChoice(), u"DE");
    ASSERT_EQ(alerts.count, 1);
    EXPECT_EQ(alerts.titles[0], u"Message");
    EXPECT_TRUE(alerts.Saw(u"Bitte neu starten."));

    // A language whose table has no notice: the program's own words.
    ASSERT_EQ(gQLRApp.SetLanguage(1), kNoErr);
    EXPECT_EQ(SavedChoice(), u"EN");
    ASSERT_EQ(alerts.count, 2);
    EXPECT_EQ(alerts.texts[1], u"Please restart Velmora for changes to take effect.");

    // A folder without a string file: saved, no notice.
    ASSERT_EQ(gQLRApp.SetLanguage(2), kNoErr);
    EXPECT_EQ(SavedChoice(), u"FR");
    EXPECT_EQ(alerts.count, 2);

    // The system's language; then an item that is no folder changes nothing.
    ASSERT_EQ(gQLRApp.SetLanguage(kSystemLanguageItem), kNoErr);
    EXPECT_EQ(SavedChoice(), u"??");
    EXPECT_EQ(alerts.count, 3);
    for (int32_t item : {3, -1}) {
        ASSERT_EQ(gQLRApp.SetLanguage(item), kNoErr);
        EXPECT_EQ(SavedChoice(), u"??");
    }
    EXPECT_EQ(alerts.count, 5);
    EXPECT_EQ(alerts.titles[4], u"Error.");

    // By code: case-blind, kept as given.
    ASSERT_EQ(gQLRApp.SetLanguageByCode(fCString(u"de")), kNoErr);
    EXPECT_EQ(SavedChoice(), u"de");
    EXPECT_EQ(alerts.count, 6);
    ASSERT_EQ(gQLRApp.SetLanguageByCode(fCString(u"")), kNoErr);
    EXPECT_EQ(SavedChoice(), u"de");
    EXPECT_EQ(alerts.count, 7);
}

TEST(LanguageChoice, OnlyAShortFirstLineIsRead)
{
    const struct
    {
        std::u16string stored;
        const char16_t* code;
    } cases[] = {
        {u"DE", u"DE"}, {u"DE\n\r", u"DE"}, {u"FR\nDE", u"FR"}, {u"", u""}, {std::u16string(33, u'A'), u""},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        for (char16_t unit : c.stored) {
            bytes.push_back(uint8_t(unit & 0xFF));
            bytes.push_back(uint8_t(unit >> 8));
        }
        LineMemStream stream;
        Load(stream, bytes);
        EXPECT_EQ(Text(CQLRApp::ReadLanguageChoice(stream)), c.code) << Narrow(c.stored);
    }
}

namespace {

// Provider files in Resources, the program's texts in the application's table.
struct ProviderTest : ::testing::Test
{
    void SetUp() override
    {
        gQLRApp.SetProgramFolder(PathUnits(program.Path()));
        fs::create_directories(program.Path() / "Resources");
        for (const auto& [id, text] : kTexts)
            gQLRApp.GetStringTable()->AddString(id, fCString(text), fCString());
    }
    void TearDown() override
    {
        for (const auto& entry : kTexts)
            gQLRApp.GetStringTable()->RemoveString(entry.first);
    }
    void WriteProvider(const Bytes& bytes)
    {
        WriteFileBytes(program.Path() / "Resources" / "provider.fsf", bytes);
    }
    std::u16string TextOf(uint32_t id) { return Text(gQLRApp.GetStringTable()->GetText(id)); }

    static constexpr std::pair<uint32_t, const char16_t*> kTexts[] = {
        {3000000530u, u"help@maker.example"},
        {3000000531u, u"maker.example/help"},
        {3000000532u, u"www.maker.example"},
        {3000000279u, u"Write to help@maker.example or help@maker.example|again"},
        {3000000278u, u"No address here."},
        {3000000026u, u"help@maker.example"},
        {3000000028u, u"See maker.example/help"},
        {3000000307u, u"help@maker.example at www.maker.example"},
    };
    TempFolder program;
};

} // namespace

TEST_F(ProviderTest, TheProvidersAddressesReplaceTheMakersFirstOccurrence)
{
    WriteProvider(Join({StringRecord(1, u"OEM_SupportEmail", u"care@shop.example"),
                        StringRecord(2, u"OEM_SupportPage", u"shop.example/care"),
                        StringRecord(3, u"OEM_SupportEmail", u"second@shop.example")}));
    gQLRApp.LoadProviderStrings();
    // Only the first occurrence, variants kept; texts without the address unchanged.
    EXPECT_EQ(TextOf(3000000279u), u"Write to care@shop.example or help@maker.example|again");
    EXPECT_EQ(TextOf(3000000278u), u"No address here.");
    EXPECT_EQ(TextOf(3000000026u), u"care@shop.example");
    EXPECT_EQ(TextOf(3000000028u), u"See shop.example/care");
    // The address first, then the web address, by the support page's key.
    EXPECT_EQ(TextOf(3000000307u), u"care@shop.example at shop.example/care");
    // Ids without a text stay without one.
    EXPECT_EQ(TextOf(3000000480u), u"%%String Table Error");

    // An empty default makes the provider's text the whole text.
    gQLRApp.ReplaceProviderText(3000000278u, fCString(), fCString(u"all new"));
    EXPECT_EQ(TextOf(3000000278u), u"all new");
    gQLRApp.ReplaceProviderText(3000000278u, fCString(), fCString(kStringTableError));
    EXPECT_EQ(TextOf(3000000278u), u"all new");
}

TEST_F(ProviderTest, AProviderWithoutTheAddressChangesNothing)
{
    WriteProvider(StringRecord(2, u"OEM_SupportPage", u"shop.example/care"));
    gQLRApp.LoadProviderStrings();
    for (uint32_t id : {3000000279u, 3000000278u, 3000000026u})
        EXPECT_EQ(TextOf(id), std::u16string(kTexts[id == 3000000279u   ? 3
                                                    : id == 3000000278u ? 4
                                                                        : 5]
                                                 .second));
    EXPECT_EQ(TextOf(3000000307u), u"help@maker.example at shop.example/care");

    // A damaged file changes nothing at all.
    Bytes damaged = StringRecord(1, u"OEM_SupportEmail", u"care@shop.example");
    damaged.insert(damaged.end(), {1, 0, 0});
    WriteProvider(damaged);
    gQLRApp.LoadProviderStrings();
    EXPECT_EQ(TextOf(3000000026u), u"help@maker.example");
}

TEST(ErrorMessages, AnErrorWithoutATitleTextShowsNothing)
{
    CapturedAlerts alerts;
    fCStringTable* table = gQLRApp.GetStringTable();
    EXPECT_EQ(gQLRApp.ShowErrorMessage(kErrInvalidFile, fCString(u"Harbour.vlm")), 0);
    table->RemoveString(110017u);
    EXPECT_EQ(gQLRApp.ShowErrorMessage(kErrInvalidFile, fCString(u"Harbour.vlm")), 0);
    table->AddString(110017u, fCString(u"Error 17"), fCString());
    ASSERT_EQ(alerts.count, 1);
    EXPECT_EQ(alerts.titles[0], u"Error 17");
    EXPECT_EQ(alerts.texts[0], u"Harbour.vlm");
}

TEST(DroppedFiles, TheFirstExistingFileOpensAndNoneShowsOneError)
{
    CapturedAlerts alerts;
    TempFolder folder;
    fCStringTable* table = gQLRApp.GetStringTable();
    table->AddString(3000000020u, fCString(u"The painting could not be found."), fCString());

    fCArray<fCString> missing;
    missing.Add(PathText(folder / "gone.vlm"));
    missing.Add(PathText(folder / "also gone.vlm"));
    EXPECT_EQ(gQLRApp.OSFilesDropped(missing), kNoErr);
    ASSERT_EQ(alerts.count, 1);
    EXPECT_EQ(alerts.titles[0], u"Error 6");
    EXPECT_EQ(alerts.texts[0], u"The painting could not be found.");

    // With the main window's root: only the first existing file is opened (it is
    // no painting, so the root says so, once).
    CQLRBackbone backbone;
    CQLRBackdrop root;
    auto* view = new CCoWidget;
    view->SetID(kCanvasViewID);
    root.AddChild(view, 0);
    for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
        auto* notice = new CWidget;
        notice->SetID(id);
        root.AddChild(notice, 0);
    }
    ASSERT_EQ(root.SetSize(320, 240, 0), kNoErr);
    struct Targets
    {
        Targets(CQLRBackbone& backbone, CQLRBackdrop& root)
        {
            fCCmdTarget::SetDocumentTarget(&backbone);
            fCCmdTarget::SetInterfaceTarget(&root);
        }
        ~Targets()
        {
            fCCmdTarget::SetDocumentTarget(nullptr);
            fCCmdTarget::SetInterfaceTarget(nullptr);
        }
    } targets(backbone, root);
    // Without the program's resources the panes with layouts are left out.
    for (ePaneSlot slot : kPanesWithLayouts)
        root.SetPaneFactory(slot, {});
    ASSERT_EQ(root.SetupInterface(), kNoErr);
    CProjectInfo info;
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    WriteFileText(folder / "a.vlm", "not a painting");
    WriteFileText(folder / "b.vlm", "not one either");
    fCArray<fCString> dropped;
    dropped.Add(PathText(folder / "gone.vlm"));
    dropped.Add(PathText(folder / "a.vlm"));
    dropped.Add(PathText(folder / "b.vlm"));
    EXPECT_EQ(gQLRApp.OSFilesDropped(dropped), kNoErr);
    ASSERT_EQ(alerts.count, 2);
    EXPECT_EQ(alerts.titles[1], u"Error 17");
    table->RemoveString(3000000020u);
}

namespace {

FakeClock* gWaitClock = nullptr;
int gWaitPasses = 0;
void WaitPass()
{
    ++gWaitPasses;
    gWaitClock->AdvanceMs(300);
}

} // namespace

TEST(Splash, StaysAtLeastTwoSecondsFromTheReadyPainting)
{
    FakeClock clock;
    gWaitClock = &clock;
    CQLRApp::SetWaitStep(WaitPass);
    CTimer ready;
    clock.AdvanceMs(100); // the time since the painting was ready counts
    CQLRApp::WaitShowingWindows(ready, CQLRApp::kSplashMilliseconds);
    EXPECT_GE(ready.GetElapsed(), 2000u);
    EXPECT_LT(ready.GetElapsed(), 2300u);
    EXPECT_EQ(gWaitPasses, 7);
    // Nothing is waited for once the time has passed.
    CQLRApp::WaitShowingWindows(ready, CQLRApp::kSplashMilliseconds);
    EXPECT_EQ(gWaitPasses, 7);
    CQLRApp::SetWaitStep(nullptr);
}

TEST_F(ProviderTest, TheProvidersLogoIsFittedBesideTheSplashTexts)
{
    // A wide logo is held by its width, a tall one by its height; no file, nothing.
    const struct
    {
        int32_t w, h, fittedW, fittedH;
    } cases[] = {{310, 22, 155, 11}, {40, 110, 20, 55}, {155, 55, 155, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        CImage picture(c.w, c.h);
        CImNav(&picture).Fill(CPixel(0xFF2060A0u));
        fCMemFile png;
        sImageSaveSettings settings;
        ASSERT_EQ(SaveImage(&png, &picture, fCString(u"PNG"), &settings), kNoErr);
        const Bytes file = BytesOf(png);
        Bytes payload;
        AppendLong(payload, uint32_t(file.size()));
        payload.insert(payload.end(), file.begin(), file.end());
        WriteFileBytes(program.Path() / "Resources" / "provider.frf",
                       Join({VersionChunk(2), Chunk(FourCC("imag"), 1, u"OEM_LogoIm", payload)}));

        CImWidget content;
        content.SetSize(400, 200, 0);
        gQLRApp.AddProviderLogo(&content);
        ASSERT_EQ(content.GetChildCount(), 1);
        auto* logo = dynamic_cast<CImWidget*>(content.GetChild(0));
        ASSERT_NE(logo, nullptr);
        EXPECT_TRUE(logo->IsVisible());
        EXPECT_EQ(logo->Width(), c.fittedW);
        EXPECT_EQ(logo->Height(), c.fittedH);
        EXPECT_EQ(logo->GetRect().left, 11);
        EXPECT_EQ(logo->GetRect().top, 38 - c.fittedH / 2);
        ASSERT_NE(logo->Image(), nullptr);
        EXPECT_EQ(logo->Image()->GetWidth(), c.fittedW);
        EXPECT_EQ(uint32_t(CImNav(logo->Image(), nullptr).Row(c.fittedH / 2)[c.fittedW / 2]), 0xFF2060A0u);
        auto* shadow = dynamic_cast<CWidgetEffectShadow*>(logo->GetEffect(0));
        EXPECT_NE(shadow, nullptr);
    }
    fs::remove(program.Path() / "Resources" / "provider.frf");
    CImWidget bare;
    gQLRApp.AddProviderLogo(&bare);
    EXPECT_EQ(bare.GetChildCount(), 0);
}
