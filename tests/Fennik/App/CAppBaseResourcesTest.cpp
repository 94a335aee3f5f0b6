#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fResourceChunks.h"
#include "tests/Fennik/Files/ResourceTestSupport.h"

namespace {

constexpr uint32_t kImag = FourCC("imag");

class CResourceApp : public CAppMac
{
public:
    void HideSystemCursor() override { mSystemCursorVisible = 0; }
    void ShowSystemCursor() override { mSystemCursorVisible = 1; }
    // Points the contents folder at a folder of the test's own.
    void SetContentsPath(const std::string& folder)
    {
        mContentsPath = fCString(std::u16string(folder.begin(), folder.end()).c_str());
    }
};

class Pooled : public fCResourceObject
{
public:
    explicit Pooled(int32_t id, const char16_t* name = u"")
    {
        SetID(id);
        SetName(name);
    }
};

// A contents folder with Resources/ inside, removed at the end of the test.
class ResourceFolder
{
public:
    ResourceFolder()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        mRoot = std::filesystem::path(testing::TempDir()) / (std::string("appres_") + test->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot / "Resources");
    }
    ~ResourceFolder() { std::filesystem::remove_all(mRoot); }

    void Write(const std::string& name, const Bytes& bytes) const
    {
        std::filesystem::path path = mRoot / "Resources" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string Contents() const { return mRoot.string() + "/"; }

private:
    std::filesystem::path mRoot;
};

Bytes SystemFile()
{
    return Join({VersionChunk(2), Chunk(kImag, 7, u"Logo", {1, 2}), Chunk(kImag, 8, u"Pane", {3})});
}

Bytes Strings()
{
    return Join(
        {StringRecord(3000000037u, u"VL3_StringFileLanguage", u"English"), StringRecord(104, u"", u"Hi")});
}

} // namespace

TEST(CAppBaseResources, OpensTheResourceFilesAndLoadsTheStringTable)
{
    ResourceFolder folder;
    folder.Write("system.frf", SystemFile());
    folder.Write("Languages/EN/system.fsf", Strings());
    folder.Write("extra.frf", Join({Chunk(kImag, 9, u"Extra", {})}));
    CResourceApp app;
    app.SetContentsPath(folder.Contents());
    ASSERT_EQ(app.SetStringFileName(u"Languages:EN:system.fsf"), kNoErr);
    ASSERT_EQ(app.SetSecondResourceFileName(u"extra.frf"), kNoErr);
    ASSERT_EQ(app.LoadResourceFiles(), kNoErr);

    EXPECT_EQ(gResources, &app);
    ASSERT_NE(app.GetResourceStream(), nullptr);
    EXPECT_EQ(app.GetResourceIndex()->version, 2);
    EXPECT_EQ(app.GetResourceIndex()->GetCount(), 2);
    EXPECT_EQ(app.GetSecondResourceIndex()->GetCount(), 1);
    EXPECT_EQ(TextOf(app.GetStringTable()->GetString(3000000037u, 0)), u"English");
    // The application's table keeps no names.
    EXPECT_EQ(TextOf(app.GetStringTable()->GetString(u"VL3_StringFileLanguage", 0)), u"%%String Table Error");

    // A loader given no stream reads the application's file through its index.
    Pooled found(0);
    fCStream* stream = nullptr;
    CResourceIndex* index = nullptr;
    ASSERT_EQ(LocateResourceChunk(&found, kImag, 8, stream, index), kNoErr);
    EXPECT_EQ(stream, app.GetResourceStream());
    EXPECT_EQ(index, app.GetResourceIndex());
    EXPECT_EQ(TextOf(found.GetName()), u"Pane");

    // The platform's image formats are listed at their first query, PNG among the
    // read-write ones.
    EXPECT_GE(fCFTypeList::FindExportTypeByExtension(u"png"), 0x10000);
    EXPECT_GT(fCFTypeList::ReadWriteTypes.GetCount(), 0);
}

TEST(CAppBaseResources, MissingFilesAreNoErrorAndDamagedOnesAre)
{
    {
        // No system resource file: nothing else is loaded, the string file neither.
        ResourceFolder folder;
        folder.Write("system.fsf", Strings());
        CResourceApp app;
        app.SetContentsPath(folder.Contents());
        EXPECT_EQ(app.LoadResourceFiles(), kNoErr);
        EXPECT_EQ(app.GetResourceStream(), nullptr);
        EXPECT_EQ(app.GetSecondResourceStream(), nullptr);
        EXPECT_EQ(app.GetStringTable()->GetCount(), 0);
    }
    {
        // No string file: the table stays as it was; the second file is the system
        // file opened again.
        ResourceFolder folder;
        folder.Write("system.frf", SystemFile());
        CResourceApp app;
        app.SetContentsPath(folder.Contents());
        ASSERT_EQ(app.GetStringTable()->AddString(1, u"kept", u""), kNoErr);
        EXPECT_EQ(app.LoadResourceFiles(), kNoErr);
        EXPECT_EQ(TextOf(app.GetStringTable()->GetText(1)), u"kept");
        EXPECT_EQ(TextOf(app.GetSecondResourceFileName()), u"system.frf");
        ASSERT_NE(app.GetSecondResourceStream(), nullptr);
        EXPECT_NE(app.GetSecondResourceStream(), app.GetResourceStream());
        EXPECT_EQ(app.GetSecondResourceIndex()->GetCount(), 2);
    }
    {
        // Without the program's folder nothing is looked for, not even in the
        // working folder.
        CResourceApp app;
        app.SetContentsPath("");
        EXPECT_EQ(app.LoadResourceFiles(), kNoErr);
        EXPECT_EQ(app.GetResourceStream(), nullptr);
    }
    {
        // A damaged index or string file stops the set-up with its code.
        ResourceFolder folder;
        Bytes cut = SystemFile();
        cut.resize(cut.size() - 1);
        folder.Write("system.frf", cut);
        CResourceApp app;
        app.SetContentsPath(folder.Contents());
        EXPECT_EQ(app.LoadResourceFiles(), kErrInvalidFile);
    }
    {
        ResourceFolder folder;
        folder.Write("system.frf", SystemFile());
        Bytes cut = Strings();
        cut.resize(5);
        folder.Write("system.fsf", cut);
        CResourceApp app;
        app.SetContentsPath(folder.Contents());
        EXPECT_EQ(app.LoadResourceFiles(), kErrInvalidFile);
    }
}

TEST(CAppBaseResources, PoolsAreSearchedZeroToFourUnlessNamed)
{
    CResourceApp app;
    auto* font = new Pooled(50, u"VL2_Kabel");
    auto* image = new Pooled(7, u"Logo");
    auto* same = new Pooled(7, u"Logo");
    ASSERT_EQ(app.GetResourcePool(5)->Add(font), kNoErr);
    ASSERT_EQ(app.GetResourcePool(3)->Add(same), kNoErr);
    ASSERT_EQ(app.GetResourcePool(1)->Add(image), kNoErr);
    EXPECT_EQ(app.GetResourcePool(6), nullptr);
    EXPECT_EQ(app.GetResourcePool(-1), nullptr);

    EXPECT_EQ(app.FindResourceByID(-1, 50), nullptr);
    EXPECT_EQ(app.FindResourceByID(5, 50), font);
    EXPECT_EQ(app.FindResourceByName(-1, u"VL2_Kabel"), nullptr);
    EXPECT_EQ(app.FindResourceByName(5, u"VL2_Kabel"), font);
    EXPECT_EQ(app.FindResourceByID(-1, 7), image);
    EXPECT_EQ(app.FindResourceByName(-1, u"Logo"), image);
    EXPECT_EQ(app.FindResourceByID(3, 7), same);
    EXPECT_EQ(app.FindResourceByID(7, 7), nullptr);
    // The pools delete their objects with the application.
}

TEST(CAppBaseResources, TheBuiltResourcesLoad)
{
    // The build tree's own Resources folder, as frfpack wrote it.
    CResourceApp app;
    app.SetContentsPath(std::string(VELMORA_BUILT_DATA) + "/");
    ASSERT_EQ(app.SetStringFileName(u"Languages:EN:system.fsf"), kNoErr);
    ASSERT_EQ(app.LoadResourceFiles(), kNoErr);
    ASSERT_NE(app.GetResourceStream(), nullptr);
    EXPECT_EQ(app.GetResourceIndex()->version, 3);
    EXPECT_EQ(TextOf(app.GetStringTable()->GetString(3000000037u, 0)), u"English");
    // The language menu reads each language's own name straight from its file.
    fCFile file;
    ASSERT_EQ(file.OpenRelative(fCFRelative(u"Resources:Languages:EN:system.fsf", 0), fCFile::kRead), kNoErr);
    EXPECT_EQ(TextOf(fCStringTable::GetStringFromStream(&file, u"VL3_StringFileLanguage", 0)), u"English");
}
