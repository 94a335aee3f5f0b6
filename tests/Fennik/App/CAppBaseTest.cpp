/*
 * Checks what one application object owns during its lifetime: the global gApp pointer, the font
 * library, the custom file type lists, its folder paths, the heartbeat and cursor state, and the
 * text conversion lock. The tests that need an application make a CTestApp on the stack, so its
 * destructor has cleared the shared globals before the next test begins. CTestApp replaces the two
 * cursor operations with writes to mSystemCursorVisible, which lets the error report test read the
 * cursor state without a real cursor.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Files/fCFTypeList.h"
#include "platform/Alert.h"
#include "platform/AppLocation.h"
#include "platform/FontLibrary.h"

namespace {

std::u16string Text(const fCString& s)
{
    // Copies by the stored length, so a zero inside the string would show up in a comparison.
    return std::u16string(s.GetText(), size_t(s.length));
}

// The platform operations of the test application only keep the recorded state.
class CTestApp : public CAppMac
{
public:
    void HideSystemCursor() override { mSystemCursorVisible = 0; }
    void ShowSystemCursor() override
    {
        HideCustomCursor();
        mSystemCursorVisible = 1;
    }
    using CAppBase::BuildFolderPaths;
};

} // namespace

TEST(CAppBase, PublishesItselfForItsLifetime)
{
    EXPECT_EQ(gApp, nullptr);
    {
        CTestApp app;
        EXPECT_EQ(gApp, &app);
        EXPECT_EQ(app.GetCreatorCode(), FourCC("????"));
        app.SetCreatorCode(FourCC("VELM"));
        // The first letter lands in the top byte: 'V' 0x56, 'E' 0x45, 'L' 0x4C, 'M' 0x4D.
        EXPECT_EQ(gApp->GetCreatorCode(), 0x56454C4Du);
        EXPECT_EQ(app.IsHeartbeatActive(), 0);
        EXPECT_EQ(app.IsSystemCursorVisible(), 1);
        // The cosine of angle zero is 1, which a table still full of zeros would not give.
        EXPECT_EQ(gSinCosTable[0].cos, 1.0f);
        EXPECT_TRUE(platform::IsFontLibraryRunning());
        EXPECT_EQ(CAppBase::StartFontLibrary(), kNoErr); // already running
    }
    EXPECT_EQ(gApp, nullptr);
    EXPECT_FALSE(platform::IsFontLibraryRunning());
}

TEST(CAppBase, EmptiesTheCustomFileTypesWhenDestroyed)
{
    {
        CTestApp app;
        fCFTypeList::sCustomFileType record;
        record.mType = 0x10000;
        record.mName = u"Test Image";
        ASSERT_EQ(fCFTypeList::ImportTypes.Add(record), kNoErr);
        ASSERT_EQ(fCFTypeList::ExportTypes.Add(record), kNoErr);
    }
    EXPECT_EQ(fCFTypeList::ImportTypes.GetCount(), 0);
    EXPECT_EQ(fCFTypeList::ExportTypes.GetCount(), 0);
    // The lists are static and outlive the application, so their storage must be gone too, not
    // just the count.
    EXPECT_EQ(fCFTypeList::ImportTypes.data, nullptr);
}

TEST(CAppBase, FolderPathsWithOrWithoutTrailingSlash)
{
    for (const char16_t* folder : {u"/opt/velmora/share/velmora", u"/opt/velmora/share/velmora/"}) {
        fCString contents, holding;
        CTestApp::BuildFolderPaths(folder, contents, holding);
        EXPECT_EQ(Text(contents), u"/opt/velmora/share/velmora/");
        EXPECT_EQ(Text(holding), u"/opt/velmora/share/");
    }
    // Both start with text, so the zero lengths below prove that an empty folder clears them.
    fCString contents(u"old"), holding(u"old");
    CTestApp::BuildFolderPaths(u"", contents, holding);
    EXPECT_EQ(contents.length, 0);
    EXPECT_EQ(holding.length, 0);
}

TEST(CAppBase, FindsItsFoldersFromTheExecutable)
{
    CTestApp app;
    std::u16string folder = platform::AppFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Text(app.ContentsPath()), folder + u"/");
    EXPECT_TRUE(Text(app.ContentsPath()).ends_with(u"/share/velmora/"));
    EXPECT_TRUE(Text(app.AppFolderPath()).ends_with(u"/share/"));

    fCString copy(u"old");
    EXPECT_EQ(GetAppContentsPath(copy), kNoErr);
    EXPECT_EQ(Text(copy), Text(app.ContentsPath()));
    EXPECT_EQ(Text(GetAppFolderPath()), Text(app.AppFolderPath()));
}

TEST(CAppBase, ErrorReportPausesTheHeartbeatAndCursors)
{
    CTestApp app;
    // Heartbeat on and cursor hidden are the opposite of what the alert must see, so both the
    // change and the later restoring are visible.
    app.ResumeHeartbeat();
    app.HideSystemCursor();
    struct Seen
    {
        // -1 is neither state, so it would reveal a hook that was not called.
        int32_t heartbeat = -1, cursor = -1;
    } seen;
    platform::SetAlertHook(
        [](std::u16string_view, std::u16string_view, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->heartbeat = gApp->IsHeartbeatActive();
            s->cursor = gApp->IsSystemCursorVisible();
        },
        &seen);
    ReportError(17, "bad");
    platform::SetAlertHook(nullptr, nullptr);
    EXPECT_EQ(seen.heartbeat, 0);
    EXPECT_EQ(seen.cursor, 1);
    EXPECT_EQ(app.IsHeartbeatActive(), 1);
    EXPECT_EQ(app.IsSystemCursorVisible(), 0);
}

TEST(CAppBase, TextConversionWaitsForTheApplicationsLock)
{
    CTestApp app;
    std::atomic<bool> converted{false};
    app.LockTextConversion();
    std::thread other([&] {
        fCString(u"waits").ToSystemText();
        converted = true;
    });
    // Gives the thread time to reach the lock; a slow thread leaves converted false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(converted);
    // Must come before the join, which would otherwise wait for a thread that is itself waiting
    // for this lock.
    app.UnlockTextConversion();
    other.join();
    EXPECT_TRUE(converted);
}
