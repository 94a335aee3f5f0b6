/*
 * Builds small resource files in memory and loads images and image lists back from them. Images
 * are first saved as PNG, wrapped in a length-prefixed payload and joined as chunks, so a load
 * runs through both the resource lookup and the picture reader. FakeResources stands in for the
 * application and exposes the pools, where lists are counted in mPools[0] and images in mPools[1].
 * NewFromRes hands the caller an object to delete, while CreateFromRes returns the pooled object
 * and gives the same pointer on repeated calls. Damaged input is checked by the error code and by
 * the alert text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/fCImageList.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeResources.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestText.h"

namespace {

// Encodes through SaveImage into a memory stream. The check is an EXPECT because an ASSERT cannot
// be used in a function that returns a value; a failed save is recorded and the bytes written so
// far still come back.
Bytes PngOf(CImage& image)
{
    fCMemFile stream;
    sImageSaveSettings settings;
    EXPECT_EQ(SaveImage(&stream, &image, fCString(u"PNG"), &settings), kNoErr);
    return BytesOf(stream);
}

// An 'imag' payload: the file's length, then the file.
Bytes ImagePayload(const Bytes& file)
{
    Bytes payload;
    AppendLong(payload, uint32_t(file.size()));
    payload.insert(payload.end(), file.begin(), file.end());
    return payload;
}

// Writes the exclusive flag, the count and then one line for each name. The count is passed apart
// from the names so that a payload can claim a count its names do not match, such as -4 with no
// names.
Bytes ListPayload(int32_t exclusive, int32_t count, std::initializer_list<std::u16string_view> names)
{
    Bytes payload;
    AppendLong(payload, uint32_t(exclusive));
    AppendLong(payload, uint32_t(count));
    for (std::u16string_view name : names)
        AppendLine(payload, name);
    return payload;
}

// The seed fixes the pixels, so different seeds give pictures that can be told apart and every run
// sees the same ones.
Bytes PatchyPng(int32_t w, int32_t h, uint32_t seed)
{
    CImage image(w, h);
    FillPatchy(image, seed);
    return PngOf(image);
}

const uint32_t kImag = FourCC("imag");
const uint32_t kImlt = FourCC("imlt");
const uint32_t kIml8 = FourCC("iml8");

} // namespace

TEST(ImageResources, ImagesLoadByIdAndByName)
{
    CImage red(3, 2);
    CImNav(&red).Fill(CPixel(0xFFFF0000u));
    CImage patchy(9, 7);
    FillPatchy(patchy, 1);
    // The same lookups must give the same answers whether the resource index is there or the
    // chunks have to be searched.
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with the index" : "by the chunk search");
        FakeResources app(Join({VersionChunk(3), Chunk(kImag, 100, u"Red", ImagePayload(PngOf(red))),
                                Chunk(kImag, 101, u"Patchy", ImagePayload(PngOf(patchy)))}),
                          indexed);
        CImage image;
        // A null stream means the application's own resources; the next load passes that stream
        // explicitly and must behave alike.
        ASSERT_EQ(image.GetFromRes(101, nullptr, nullptr), kNoErr);
        EXPECT_EQ(image.GetID(), 101);
        EXPECT_TRUE(image.GetName() == fCString(u"Patchy"));
        EXPECT_EQ(Pixels32(image), Pixels32(patchy));
        // The image already holds the 9 x 7 picture, so this also checks that a second load
        // replaces the size and pixels of the first.
        ASSERT_EQ(image.GetFromRes(fCString(u"Red"), &app.mStream, nullptr), kNoErr);
        EXPECT_EQ(Pixels32(image), Pixels32(red));

        // A 10 x 10 grey image takes the size of the picture.
        CImage8* grey = CImage8::NewFromRes(fCString(u"Patchy"));
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->GetWidth(), 9);
        EXPECT_EQ(grey->GetHeight(), 7);
        delete grey;
        EXPECT_EQ(CImage::NewFromRes(999), nullptr);
    }
}

TEST(ImageResources, PooledImagesAreSharedAndOfTheirOwnKind)
{
    CImage red(3, 2);
    CImNav(&red).Fill(CPixel(0xFFFF0000u));
    FakeResources app(Join({Chunk(kImag, 100, u"Red", ImagePayload(PngOf(red)))}));
    // The pool keeps this image, so the test never deletes it.
    CImage* first = CImage::CreateFromRes(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CImage::CreateFromRes(100), first);
    EXPECT_EQ(CImage::CreateFromRes(fCString(u"Red")), first);
    // Still 1 after three calls, so the value does not count the callers.
    EXPECT_EQ(first->GetPooled(), 1);
    EXPECT_EQ(app.mPools[1].GetCount(), 1);

    // The 8-bit image of the same resource is an image of its own.
    CImage8* grey = CImage8::CreateFromRes(100);
    ASSERT_NE(grey, nullptr);
    // The two classes are compared through their common base, as pointers to unrelated types do
    // not compare directly.
    EXPECT_NE(static_cast<CImageBase*>(grey), static_cast<CImageBase*>(first));
    EXPECT_EQ(CImage8::CreateFromRes(fCString(u"Red")), grey);
    EXPECT_EQ(app.mPools[1].GetCount(), 2);
}

TEST(ImageResources, DamagedResourcesAreReported)
{
    CImage red(3, 2);
    const Bytes png = PngOf(red);
    Bytes tooLong;
    // A length of 2,147,483,632 bytes with no data behind it.
    AppendLong(tooLong, 0x7FFFFFF0u);
    Bytes notAnImage = ImagePayload(Bytes{1, 2, 3, 4, 5, 6});
    // "Cut" has an empty payload and must stay last: with another chunk after it, the length would
    // be read from that chunk instead of hitting the end of the file.
    FakeResources app(Join({Chunk(kImag, 1, u"Long", tooLong), Chunk(kImag, 2, u"Junk", notAnImage),
                            Chunk(kImag, 3, u"Cut", Bytes{})}));
    CapturedAlerts alerts;
    CImage image;
    {
        FailingAllocations watch(-1);
        EXPECT_EQ(image.GetFromRes(1, nullptr, nullptr), kErrResourceRead);
        // The claimed length must be refused before a buffer of that size is asked for; no single
        // allocation may reach 1 MiB.
        EXPECT_LT(FailingAllocations::Largest(), size_t(1) << 20);
    }
    EXPECT_TRUE(alerts.Saw(u"Image failed to load from resources."));
    // Here the length, 6, is true, but the six bytes are no picture, so the error comes from a
    // later step than for the oversized length.
    EXPECT_EQ(image.GetFromRes(2, nullptr, nullptr), kErrStreamReadWrite);
    // The length field itself cut off by the end of the file: the read's own code.
    alerts.texts.clear();
    EXPECT_EQ(image.GetFromRes(3, nullptr, nullptr), kErrStreamReadWrite);
    EXPECT_TRUE(alerts.Saw(u"Image load size failed."));
    CImage8 grey;
    EXPECT_EQ(grey.GetFromRes(3, nullptr, nullptr), kErrStreamReadWrite);
    EXPECT_TRUE(alerts.Saw(u"Image8 load size failed."));
    EXPECT_EQ(image.GetFromRes(77, nullptr, nullptr), kErrResourceNotFound);

    // 16-bit images are not loaded from resources.
    alerts.texts.clear();
    CImage16 deep(2, 2);
    // Resource 2 is the junk that fails as a 32-bit image above, so kNoErr here shows that its
    // bytes are not even read. The alert is the only sign that nothing was loaded.
    EXPECT_EQ(deep.GetFromRes(2, nullptr, nullptr), kNoErr);
    EXPECT_EQ(CImage16::CreateFromRes(2), nullptr);
    EXPECT_TRUE(alerts.Saw(u"CImage16::GetFromRes"));
    EXPECT_TRUE(alerts.Saw(u"CImage16::CreateFromRes"));
}

TEST(ImageResources, WithoutAnApplicationLoadersAnswer6)
{
    // No FakeResources is made in this test, so a null stream has nothing to fall back on.
    CImage image;
    EXPECT_EQ(image.GetFromRes(1, nullptr, nullptr), kErrBadParam);
    EXPECT_EQ(CImage::CreateFromRes(1), nullptr);
    EXPECT_EQ(fCImageList::CreateFromRes(1), nullptr);
    // A caller's own resource stream needs no application.
    CImage red(2, 2);
    LineMemStream file;
    Load(file, Join({Chunk(kImag, 5, u"Red", ImagePayload(PngOf(red)))}));
    EXPECT_EQ(image.GetFromRes(5, &file, nullptr), kNoErr);
    EXPECT_EQ(image.GetWidth(), 2);
}

// ---- image lists ----------------------------------------------------------------------

namespace {

// One file for all the list tests. The pictures are 4, 5 and 1 pixels wide, so a width tells which
// one a list holds. Id 20 is used by both an 'imlt' and an 'iml8' chunk, to show that the type is
// part of the lookup.
Bytes ListFile()
{
    return Join({VersionChunk(3), Chunk(kImag, 10, u"A", ImagePayload(PatchyPng(4, 3, 1))),
                 Chunk(kImag, 11, u"B", ImagePayload(PatchyPng(5, 2, 2))),
                 Chunk(kImag, 12, u"C", ImagePayload(PatchyPng(1, 1, 3))),
                 Chunk(kImlt, 20, u"Shared", ListPayload(0, 2, {u"A", u"B"})),
                 Chunk(kImlt, 21, u"SharedToo", ListPayload(0, 1, {u"B"})),
                 Chunk(kImlt, 22, u"Owned", ListPayload(1, 3, {u"A", u"B", u"C"})),
                 Chunk(kImlt, 23, u"Empty", ListPayload(0, 0, {})),
                 Chunk(kImlt, 24, u"Negative", ListPayload(1, -4, {})),
                 Chunk(kImlt, 25, u"Missing", ListPayload(1, 3, {u"A", u"Nowhere", u"C"})),
                 Chunk(kIml8, 20, u"Grey", ListPayload(0, 2, {u"C", u"A"})),
                 // Last, so that its reads run into the end of the file.
                 Chunk(kImlt, 26, u"Cut", Bytes{1, 0})});
}

} // namespace

TEST(ImageLists, ExclusivityDecidesOwnership)
{
    FakeResources app(ListFile());
    fCImageList* shared = fCImageList::NewFromRes(20);
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->OwnsImages()); // made owning, the resource says shared
    ASSERT_EQ(shared->GetCount(), 2);
    EXPECT_EQ(shared->GetImage(0)->GetWidth(), 4);
    EXPECT_EQ(shared->GetImage(1)->GetWidth(), 5);
    // An index one past the end answers null.
    EXPECT_EQ(shared->GetImage(2), nullptr);
    EXPECT_EQ(app.mPools[1].GetCount(), 2);

    // A second shared list finds the pooled image; its images outlive the lists.
    fCImageList* sharedToo = fCImageList::NewFromRes(fCString(u"SharedToo"));
    ASSERT_NE(sharedToo, nullptr);
    EXPECT_EQ(sharedToo->GetImage(0), shared->GetImage(1));
    // Taken before the lists go, because the pool and not the lists must keep this image alive.
    CImage* b = shared->GetImage(1);
    delete shared;
    delete sharedToo;
    EXPECT_EQ(app.mPools[1].GetCount(), 2);
    EXPECT_EQ(b->GetWidth(), 5);

    // Exclusive lists load copies of their own.
    fCImageList* owned = fCImageList::NewFromRes(22);
    fCImageList* ownedToo = fCImageList::NewFromRes(22);
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(ownedToo, nullptr);
    EXPECT_TRUE(owned->OwnsImages());
    ASSERT_EQ(owned->GetCount(), 3);
    EXPECT_NE(owned->GetImage(0), ownedToo->GetImage(0));
    EXPECT_EQ(Pixels32(*owned->GetImage(2)), Pixels32(*ownedToo->GetImage(2)));
    // Still the two shared images: the six loaded by the exclusive lists never enter the pool.
    EXPECT_EQ(app.mPools[1].GetCount(), 2);
    delete owned;
    delete ownedToo;
}

TEST(ImageLists, EmptyCountsMissingImagesAndCutResources)
{
    FakeResources app(ListFile());
    CapturedAlerts alerts;
    // Id 24 claims -4 entries, which counts as an empty list and not as an error.
    for (int32_t id : {23, 24}) {
        fCImageList list(1);
        EXPECT_EQ(list.GetFromRes(id, nullptr, nullptr), kNoErr);
        EXPECT_EQ(list.GetCount(), 0);
    }
    fCImageList list(1);
    EXPECT_EQ(list.GetFromRes(25, nullptr, nullptr), kErrResourceRead);
    // Loading stops at the first missing name: "A" stays in the list, and "C" after the gap is not
    // added.
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(alerts.Saw(u"Nowhere"));
    // The caller gets no half-filled list from this route.
    EXPECT_EQ(fCImageList::NewFromRes(25), nullptr);

    alerts.texts.clear();
    // Two bytes cannot fill even the first four-byte field, yet the failure is reported with the
    // message for the entry count.
    EXPECT_EQ(list.GetFromRes(26, nullptr, nullptr), kErrStreamReadWrite);
    EXPECT_TRUE(alerts.Saw(u"Error reading number of entries"));
    EXPECT_EQ(list.GetFromRes(99, nullptr, nullptr), kErrResourceNotFound);
}

TEST(ImageLists, PooledListsAreSharedAndOfTheirOwnKind)
{
    FakeResources app(ListFile());
    fCImageList* list = fCImageList::CreateFromRes(20);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(fCImageList::CreateFromRes(fCString(u"Shared")), list);
    EXPECT_EQ(app.mPools[0].GetCount(), 1);

    // The 8-bit list of the same id is its own list of 8-bit images, never the 32-bit one.
    fCImageList8* grey = fCImageList8::CreateFromRes(20);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(static_cast<fCResourceObject*>(grey), static_cast<fCResourceObject*>(list));
    ASSERT_EQ(grey->GetCount(), 2);
    // The grey list names C and then A, so entry 1 is the 4-pixel-wide picture, loaded at 8 bits.
    EXPECT_EQ(grey->GetImage(1)->GetDepth(), 8);
    EXPECT_EQ(grey->GetImage(1)->GetWidth(), 4);
    EXPECT_EQ(app.mPools[0].GetCount(), 2);
    EXPECT_EQ(fCImageList8::CreateFromRes(20), grey);
}

TEST(ImageLists, AddImageSharesThroughThePool)
{
    FakeResources app(ListFile());
    fCImageList shared(0);
    CImage* fresh = new CImage(2, 2);
    ASSERT_EQ(shared.AddImage(fresh), kNoErr);
    // A sharing list puts an unpooled image into the pool, which then holds it; the test must not
    // delete it.
    EXPECT_EQ(fresh->GetPooled(), 1);
    EXPECT_EQ(app.mPools[1].GetCount(), 1);
    fCImageList other(0);
    ASSERT_EQ(other.AddImage(fresh), kNoErr); // already pooled: not added again
    EXPECT_EQ(app.mPools[1].GetCount(), 1);

    // An owning list never takes an image that something else holds.
    fCImageList owning(1);
    EXPECT_EQ(owning.AddImage(fresh), kErrBadParam);
    EXPECT_EQ(owning.AddImage(nullptr), kErrBadParam);
    // This image is in no pool, so the owning list accepts it and becomes its owner, leaving the
    // pool count alone.
    ASSERT_EQ(owning.AddImage(new CImage(1, 1)), kNoErr);
    EXPECT_EQ(owning.GetCount(), 1);
    EXPECT_EQ(app.mPools[1].GetCount(), 1);
    EXPECT_EQ(owning.RemoveAll(), kNoErr);
    EXPECT_EQ(owning.GetCount(), 0);
}
