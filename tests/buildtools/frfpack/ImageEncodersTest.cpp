/*
 * Checks that the image and imagelist encoders of the resource packer produce chunks the program's
 * own loaders can read. WriteFixtures puts a PNG and a text file in the test folder, Pack turns a
 * manifest naming them into bytes in memory, and the tests read those bytes back or look at the
 * error message. The fixtures must be written before Pack runs, because the manifests name them
 * relative to baseFolder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/fCImageList.h"
#include "buildtools/frfpack/ResourcePacker.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace {

// A PNG written by the program, and a file that is not an image, in the test's folder.
std::string WriteFixtures(CImage& picture)
{
    const std::string folder = ::testing::TempDir();
    CImNav nav(&picture);
    // The value depends on both x and y, so a swapped or shifted row shows up: x 4, y 2 gives
    // 0x80A07833. The products stay below 256 for the small pictures used here, so no channel
    // spills into the next.
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = CPixel(uint32_t(0x80000000u | (x * 40) << 16 | (y * 60) << 8 | 0x33));
    fCMemFile png;
    sImageSaveSettings settings;
    EXPECT_EQ(SaveImage(&png, &picture, fCString(u"PNG"), &settings), 0);
    std::ofstream(folder + "/frfpack_button.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.GetData()), std::streamsize(png.GetSize()));
    std::ofstream(folder + "/frfpack_notes.txt", std::ios::binary) << "not a picture";
    return folder;
}

bool Pack(const std::string& manifest, const std::string& folder, fCMemFile& out, std::string& message)
{
    sEncodeContext context;
    context.baseFolder = folder;
    return PackResourceFile(manifest, context, out, message);
}

} // namespace

TEST(ImageEncoders, ImagesAndImageListsPackForTheLoaders)
{
    CImage picture(5, 3);
    const std::string folder = WriteFixtures(picture);
    fCMemFile packed;
    std::string message;
    ASSERT_TRUE(Pack("version 3\n"
                     "imag 100 Button image frfpack_button.png\n"
                     "imlt 200 Buttons imagelist shared Button\n"
                     "iml8 201 - imagelist owned Button \"Button\"\n",
                     folder, packed, message))
        << message;

    LineMemStream file;
    Load(file, BytesOf(packed));
    CImage image;
    ASSERT_EQ(image.GetFromRes(100, &file, nullptr), 0);
    EXPECT_EQ(image.GetWidth(), 5);
    CImNav a(&image), b(&picture);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(uint32_t(a.Row(y)[x]), uint32_t(b.Row(y)[x]));

    // The manifest names Button twice, once bare and once in quotes; both spellings mean the same
    // image, and a repeated name still makes an entry of its own.
    fCImageList8* list = fCImageList8::NewFromRes(201, &file);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->OwnsImages());
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetImage(1)->GetWidth(), 5);
    delete list;

    // The shared list's payload: exclusivity 0, count 1, "Button" LF CR.
    const Bytes bytes = BytesOf(packed);
    const std::string text(bytes.begin(), bytes.end());
    // The length is given because the literal starts with a 0 byte and would otherwise end there:
    // 4 + 4 bytes for the two words, 12 for six letters, 4 for LF and CR.
    const std::string payload("\0\0\0\0\1\0\0\0B\0u\0t\0t\0o\0n\0\n\0\r\0", 24);
    EXPECT_NE(text.find(payload), std::string::npos);
}

TEST(ImageEncoders, MistakesAreNamed)
{
    CImage picture(2, 2);
    const std::string folder = WriteFixtures(picture);
    const char* const bad[] = {
        "imag 1 A image frfpack_notes.txt\n", "imag 1 A image\n",     "imag 1 A image frfpack_missing.png\n",
        "imlt 2 L imagelist maybe A\n",       "imlt 2 L imagelist\n", "imlt 2 L imagelist owned \"\"\n",
    };
    // A refusal with some message is enough here; frfpack_missing.png is refused because
    // WriteFixtures does not make it.
    for (const char* manifest : bad) {
        SCOPED_TRACE(manifest);
        fCMemFile out;
        std::string message;
        EXPECT_FALSE(Pack(manifest, folder, out, message));
        EXPECT_FALSE(message.empty());
    }
}
