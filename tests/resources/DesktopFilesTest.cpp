/*
 * Checks the build's desktop integration files. One test registers the mime entry in a temporary
 * data folder with update-mime-database and asks gio for the types of three sample files; the
 * other reads the desktop entry line by line. The first needs both commands on the machine.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

const std::filesystem::path kShare = VELMORA_SHARE_DIR;

// What a command prints.
std::string Output(const std::string& command)
{
    // The exit status is not looked at: a command that cannot be started gives an empty text.
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer;
        while (std::fgets(buffer.data(), int(buffer.size()), pipe))
            text += buffer.data();
        pclose(pipe);
    }
    return text;
}

} // namespace

// The file type as the desktop sees it: the build's mime entry, registered in a
// private data folder, names our documents by their first line and by their extension.
TEST(DesktopFiles, DesktopKnowsPaintingsByTheirFirstLine)
{
    TempFolder folder;
    const std::filesystem::path mime = folder / "mime";
    std::filesystem::create_directories(mime / "packages");
    std::filesystem::copy_file(kShare / "mime/packages/velmora.xml", mime / "packages/velmora.xml");
    ASSERT_EQ(std::system(("update-mime-database '" + mime.string() + "'").c_str()), 0);

    // The last piece holds zero bytes, so its length of 4 is given; without it the string would
    // end at the first one.
    const std::string document =
        std::string("Quorvane Project file. \n\r") + "Velmora 2\n\r" + std::string("\x00\x05\x02\x00", 4);
    WriteFileText(folder / "painting", document);
    // Lacks the space before the line end, so the first line differs by one character and must not
    // match.
    WriteFileText(folder / "other", "Quorvane Project file.\n\rVelmora 2\n\r");
    WriteFileText(folder / "named.qlpj", std::string("\x01\x02", 2));
    // Both variables name the private folder, which keeps the types installed on the machine out
    // of the answer.
    const std::string environment =
        "XDG_DATA_HOME='" + folder.Path().string() + "' XDG_DATA_DIRS='" + folder.Path().string() + "' ";
    auto typeOf = [&](const std::string& name) {
        return Output(environment + "gio info -a standard::content-type '" + (folder / name).string() + "'");
    };
    EXPECT_NE(typeOf("painting").find("application/x-velmora-painting"), std::string::npos)
        << typeOf("painting");
    EXPECT_EQ(typeOf("other").find("application/x-velmora-painting"), std::string::npos) << typeOf("other");
    EXPECT_NE(typeOf("named.qlpj").find("application/x-velmora-painting"), std::string::npos);
}

TEST(DesktopFiles, DesktopEntryOpensThePaintingType)
{
    std::ifstream in(kShare / "applications/velmora.desktop");
    ASSERT_TRUE(in);
    std::string line;
    std::string mimeTypes;
    std::string exec;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the line's start.
        if (line.rfind("MimeType=", 0) == 0)
            mimeTypes = line;
        if (line.rfind("Exec=", 0) == 0)
            exec = line;
    }
    EXPECT_EQ(mimeTypes, "MimeType=application/x-velmora-painting;");
    EXPECT_EQ(exec, "Exec=velmora %f");
}
