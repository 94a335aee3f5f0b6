#include "Fennik/Images/ImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Fennik/Images/CImage.h"
#include "tests/platform/SaveSteps.h"
#include "tests/support/TempFolder.h"

// A picture saved over an old one is on disk before it replaces it, and the folder
// after, so a power cut never leaves an empty file.
TEST(ImageSaveDurability, TheNewFileIsSyncedBeforeTheRenameAndTheFolderAfter)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    const std::filesystem::path target = folder.Path() / "picture.png";
    const std::u16string units = target.u16string();
    fCString path;
    ASSERT_EQ(path.Assign(units.data(), int32_t(units.size())), kNoErr);
    CImage image(5, 4);
    sImageSaveSettings settings;
    for (const char16_t* format : {u"PNG", u"PSD"}) {
        savesteps::Steps().clear();
        ASSERT_EQ(SaveImage(path, &image, fCString(format), &settings), kNoErr);
        struct stat file, parent;
        ASSERT_EQ(::stat(target.c_str(), &file), 0);
        ASSERT_EQ(::stat(folder.Path().c_str(), &parent), 0);
        EXPECT_TRUE(savesteps::SyncedRenamedSynced(file, parent)) << fCString(format).ToSystemText();
    }
}
