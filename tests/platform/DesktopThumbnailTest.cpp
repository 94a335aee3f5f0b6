/*
 * Checks the thumbnails written for a document: their names, sizes, text chunks and permissions,
 * and what happens on failure. The fixture points XDG_CACHE_HOME into a temporary folder, so the
 * writer's output lands where the test can list it. Expected file names come from the system's
 * md5sum and the PNG files are read back with libpng, so the results are checked by means
 * independent of the writer.
 */
#include "platform/DesktopThumbnail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "tests/support/TempFolder.h"

namespace {

// The MD5 of a text in hex, from the system's md5sum.
std::string Md5Hex(const std::string& text)
{
    // The input name is fixed, so two processes running this at once would overwrite each other's
    // text.
    const std::filesystem::path input = std::filesystem::temp_directory_path() / "velmora_md5_input";
    WriteFileText(input, text);
    std::string hex;
    // Reading from standard input keeps the file's name out of the matter; the digest is the first
    // 32 characters of the output. The single quotes protect spaces in the path, but not a quote
    // within it. A failed popen leaves the result empty.
    if (FILE* pipe = popen(("md5sum < '" + input.string() + "'").c_str(), "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, pipe))
            hex.assign(buffer, 32);
        pclose(pipe);
    }
    std::filesystem::remove(input);
    return hex;
}

struct PngFile
{
    // Stays false when the file cannot be opened or libpng reports an error, so zero sizes are not
    // mistaken for a real header.
    bool read = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::map<std::string, std::string> texts;
};

// libpng's header read; setjmp sits in a frame that holds no C++ object, so nothing
// there can be clobbered by libpng's longjmp.
bool ReadPngInfo(png_structp png, png_infop info, FILE* file)
{
    // setjmp returns 0 when called directly; an error in the reads below jumps back here with a
    // nonzero value.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    return true;
}

// Size and text chunks through libpng.
PngFile ReadPng(const std::filesystem::path& path)
{
    PngFile result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (ReadPngInfo(png, info, file)) {
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        png_textp texts = nullptr;
        int count = 0;
        // The text array belongs to the info struct, so its strings are copied before that struct
        // is destroyed.
        png_get_text(png, info, &texts, &count);
        for (int i = 0; i < count; ++i)
            result.texts[texts[i].key] = std::string(texts[i].text, texts[i].text_length);
        result.read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

// Widens byte by byte, which is right for ASCII only; paths with other characters go through
// PathUnits instead.
std::u16string Utf16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class DesktopThumbnailTest : public ::testing::Test
{
protected:
    std::vector<uint32_t> Picture(int32_t width, int32_t height)
    {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        // Multiplying the index scatters the colours, and the mask keeps each pixel opaque: index
        // 0 gives 0xFF000000 and index 1 gives 0xFF9E3779.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        return pixels;
    }

    // Must be declared before cacheHome, whose initializer uses it.
    TempFolder folder;
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
};

} // namespace

TEST_F(DesktopThumbnailTest, WritesBothSizesNamedByTheUriWithItsChunks)
{
    const std::filesystem::path document = folder / "my painting é.qlpj";
    WriteFileText(document, "document");
    struct stat info;
    ASSERT_EQ(stat(document.c_str(), &info), 0);
    std::vector<uint32_t> pixels = Picture(800, 600);
    ASSERT_TRUE(platform::WriteDesktopThumbnail(PathUnits(document), pixels.data(), 800, 600, 800 * 4));

    // Only the file name is escaped here: the space becomes %20 and é its two UTF-8 bytes, %C3%A9.
    // The temporary folder's own path must therefore need no escaping.
    const std::string uri = "file://" + folder.Path().string() + "/my%20painting%20%C3%A9.qlpj";
    const std::string name = Md5Hex(uri) + ".png";
    // 32 hex digits and the four characters of .png; an md5sum that failed to run is caught here.
    ASSERT_EQ(name.size(), 36u);
    struct Size
    {
        const char* folder;
        uint32_t width, height;
    };
    // 800 by 600 is scaled to fit a square: 128 / 800 is 0.16 and 600 * 0.16 is 96; the large size
    // doubles both.
    for (const Size& size : {Size{"normal", 128, 96}, Size{"large", 256, 192}}) {
        SCOPED_TRACE(size.folder);
        const std::filesystem::path sizeFolder = folder / "cache" / "thumbnails" / size.folder;
        // Comparing the whole set also shows that no temporary file is left beside the thumbnail.
        EXPECT_EQ(NamesIn(sizeFolder), std::set<std::string>{name});
        const PngFile png = ReadPng(sizeFolder / name);
        ASSERT_TRUE(png.read);
        EXPECT_EQ(png.width, size.width);
        EXPECT_EQ(png.height, size.height);
        EXPECT_EQ(png.texts.at("Thumb::URI"), uri);
        EXPECT_EQ(png.texts.at("Thumb::MTime"), std::to_string(info.st_mtime));
        struct stat file;
        ASSERT_EQ(stat((sizeFolder / name).c_str(), &file), 0);
        // The mask drops the file type bits, leaving the permissions: owner only.
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(sizeFolder.c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0700u);
    }
    struct stat thumbnails;
    ASSERT_EQ(stat((folder / "cache" / "thumbnails").c_str(), &thumbnails), 0);
    EXPECT_EQ(thumbnails.st_mode & 0777, 0700u);

    // A second save replaces the files in place.
    ASSERT_TRUE(platform::WriteDesktopThumbnail(PathUnits(document), pixels.data(), 800, 600, 800 * 4));
    EXPECT_EQ(NamesIn(folder / "cache" / "thumbnails" / "large"), std::set<std::string>{name});
}

TEST_F(DesktopThumbnailTest, SmallPictureKeepsItsSizeAndTallOneItsShape)
{
    const std::filesystem::path document = folder / "a.qlpj";
    WriteFileText(document, "document");
    const std::string name = Md5Hex("file://" + document.string()) + ".png";
    struct Case
    {
        int32_t width, height;
        uint32_t normalWidth, normalHeight, largeWidth, largeHeight;
    };
    // A picture that already fits is not enlarged. For 300 by 1000 the widths are 38.4 and 76.8,
    // rounded to 38 and 77; for 1 by 1000 the width would round to 0 but is held at 1.
    for (const Case& c : {Case{100, 50, 100, 50, 100, 50}, Case{300, 1000, 38, 128, 77, 256},
                          Case{1, 1000, 1, 128, 1, 256}}) {
        SCOPED_TRACE(c.width);
        std::vector<uint32_t> pixels = Picture(c.width, c.height);
        ASSERT_TRUE(platform::WriteDesktopThumbnail(PathUnits(document), pixels.data(), c.width, c.height,
                                                    c.width * 4));
        // The document is the same in each case, so each write replaces the last one's files under
        // the same name.
        const PngFile normal = ReadPng(folder / "cache" / "thumbnails" / "normal" / name);
        const PngFile large = ReadPng(folder / "cache" / "thumbnails" / "large" / name);
        EXPECT_EQ(normal.width, c.normalWidth);
        EXPECT_EQ(normal.height, c.normalHeight);
        EXPECT_EQ(large.width, c.largeWidth);
        EXPECT_EQ(large.height, c.largeHeight);
    }
}

TEST_F(DesktopThumbnailTest, FailuresAnswerFalseAndWriteNothing)
{
    std::vector<uint32_t> pixels = Picture(10, 10);
    // No such document.
    EXPECT_FALSE(
        platform::WriteDesktopThumbnail(PathUnits(folder / "missing.qlpj"), pixels.data(), 10, 10, 40));
    EXPECT_FALSE(std::filesystem::exists(folder / "cache" / "thumbnails" / "normal"));
    // The cache is a file, not a folder.
    const std::filesystem::path document = folder / "a.qlpj";
    WriteFileText(document, "document");
    // A plain file can be made here only because the failed call above left no cache folder
    // behind.
    WriteFileText(folder / "cache", "not a folder");
    EXPECT_FALSE(platform::WriteDesktopThumbnail(PathUnits(document), pixels.data(), 10, 10, 40));
    EXPECT_FALSE(platform::WriteDesktopThumbnail(Utf16("relative.qlpj"), pixels.data(), 10, 10, 40));
}
