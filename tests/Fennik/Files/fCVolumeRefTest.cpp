/*
 * Checks volume references and the calls that list mounted volumes. A volume reference holds a
 * trimmed path, a state and a number, and makes file and folder references below its path.
 * GetVolumes appends one new reference per mounted volume to the caller's array, and the caller
 * has to delete them. The listing tests put a FakeVolumes table in place of the machine's volumes,
 * except the last, which asks for the real ones.
 */
#include "Fennik/Files/fCVolumeRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFolderRef.h"
#include "platform/Volumes.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeVolumes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace {

void DeleteAll(fCArray<fCVolumeRef*>& volumes)
{
    for (fCVolumeRef* volume : volumes)
        delete volume;
    volumes.RemoveAll();
}

} // namespace

TEST(fCVolumeRef, PathsAreTrimmedAndTheStateIsTheObjectsOwn)
{
    fCVolumeRef empty;
    EXPECT_EQ(empty.GetState(), 0);
    EXPECT_EQ(empty.GetVolumeRefNum(), 0);
    fCVolumeRef named(F(u"\t  Data: \r\n"));
    EXPECT_EQ(named.GetState(), 1);
    EXPECT_EQ(Text(named.GetPath()), u"Data:");
    named.SetVolumeRefNum(-3);
    empty = named;
    // Assignment copies the path and the number but not the state, which stays 0 here although the
    // source has 1; SetPath is what turns it to 1.
    EXPECT_EQ(empty.GetState(), 0);
    EXPECT_EQ(Text(empty.GetPath()), u"Data:");
    EXPECT_EQ(empty.GetVolumeRefNum(), -3);
    empty.SetPath(F(u" Photos\t"));
    EXPECT_EQ(empty.GetState(), 1);
    EXPECT_EQ(Text(empty.GetPath()), u"Photos");

    std::unique_ptr<fCFRef> file(named.NewFileRef(F(u"Docs/a.png")));
    ASSERT_TRUE(file);
    EXPECT_EQ(Text(file->GetPath()), u"Data:Docs/a.png");
    std::unique_ptr<fCFolderRef> folder(named.NewFolderRef(F(u"Docs")));
    ASSERT_TRUE(folder);
    EXPECT_EQ(Text(folder->GetPath()), u"Data:Docs/");
}

TEST(fCVolumeRef, VolumesAreListedInTableOrderWithTheirNamesAndNumbers)
{
    FakeVolumes fake({{u"/", u"/", false}, {u"Data", u"/media/ann/Data", true}});
    sVolumeList counting;
    counting.count = -1;
    EXPECT_EQ(ListMountedVolumes(&counting), 2);
    EXPECT_EQ(counting.count, 2);
    sVolumeList nothing;
    EXPECT_EQ(ListMountedVolumes(&nothing), 0);
    EXPECT_EQ(ListMountedVolumes(nullptr), 0);

    fCArray<fCVolumeRef*> volumes;
    fCVolumeRef* before = new fCVolumeRef(F(u"kept"));
    volumes.Add(before);
    ASSERT_EQ(GetVolumes(volumes), kNoErr);
    ASSERT_EQ(volumes.GetCount(), 3); // appended, not cleared
    EXPECT_EQ(volumes[0], before);
    EXPECT_EQ(Text(volumes[1]->GetPath()), u"/:");
    // The number is the place in the table, counted from 1 and negated: index 0 gives -1 and index
    // 1 gives -2. With two volumes, -3 and 5 name none and answer false.
    EXPECT_EQ(volumes[1]->GetVolumeRefNum(), -1);
    EXPECT_EQ(Text(volumes[2]->GetPath()), u"Data:");
    EXPECT_EQ(volumes[2]->GetVolumeRefNum(), -2);
    EXPECT_FALSE(GetVolumeAttributeFlag(-1));
    EXPECT_TRUE(GetVolumeAttributeFlag(-2)); // read-only
    EXPECT_FALSE(GetVolumeAttributeFlag(-3));
    EXPECT_FALSE(GetVolumeAttributeFlag(5));
    DeleteAll(volumes);
}

TEST(fCVolumeRef, WithoutVolumesNothingIsAppended)
{
    FakeVolumes fake({});
    fCArray<fCVolumeRef*> volumes;
    EXPECT_EQ(GetVolumes(volumes), kNoErr);
    EXPECT_EQ(volumes.GetCount(), 0);
}

// The leak checker of the test build sees anything a failure path leaves behind.
TEST(fCVolumeRef, FailuresReleaseWhatWasMade)
{
    FakeVolumes fake({{u"/", u"/", false}, {u"Data", u"/media/Data", false}});
    fCArray<fCVolumeRef*> volumes;
    {
        // The failure is aimed at the size of one fCVolumeRef, so making the object fails; the
        // block below lets allocations through and gets kErrOutOfMemory instead. Either way the
        // array stays empty.
        FailingAllocations failing({.reallocations = false, .size = sizeof(fCVolumeRef)});
        EXPECT_EQ(GetVolumes(volumes), kErrObjectCreation);
    }
    EXPECT_EQ(volumes.GetCount(), 0);
    {
        FailingAllocations failing({.allocations = false});
        EXPECT_EQ(GetVolumes(volumes), kErrOutOfMemory);
    }
    EXPECT_EQ(volumes.GetCount(), 0);
    DeleteAll(volumes);
}

TEST(fCVolumeRef, TheRootFileSystemIsAmongTheMountedVolumes)
{
    fCArray<fCVolumeRef*> volumes;
    ASSERT_EQ(GetVolumes(volumes), kNoErr);
    bool root = false;
    // What else is mounted depends on the machine, so the test looks for the root and leaves count
    // and order alone.
    for (fCVolumeRef* volume : volumes)
        root = root || Text(volume->GetPath()) == u"/:";
    EXPECT_TRUE(root);
    DeleteAll(volumes);
}
