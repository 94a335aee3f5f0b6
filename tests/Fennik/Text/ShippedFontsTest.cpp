/*
 * Checks the packed system.frf as the text code uses it: each test loads the file into a
 * FontResources, looks fonts up with fCFont::Find and inspects the face behind the result. The
 * fonts live in the pool of that object, so their pointers are valid only inside the test.
 */
#include <string>

#include <gtest/gtest.h>

#include "Fennik/Files/fCFile.h"
#include "Fennik/Text/fCFont.h"
#include "platform/FontFace.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/support/TestText.h"

// The resource file the build packed holds the four faces the interface asks for.
TEST(ShippedFonts, TheResourceFileOpensAllFourFaces)
{
    Bytes file = ReadBytes(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf");
    ASSERT_FALSE(file.empty());
    FontResources resources(file);
    // The style serves both as the expected StyleName and as the trace label of a failing case.
    struct Case
    {
        const char16_t* name;
        const char* style;
        bool bold, italic;
    };
    const Case cases[] = {
        {u"Helvetica", "Regular", false, false},
        {u"Helvetica Bold", "Bold", true, false},
        {u"Helvetica Italic", "Italic", false, true},
        {u"Helvetica Bold Italic", "Bold Italic", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        fCFont* font = nullptr;
        ASSERT_EQ(fCFont::Find(&font, F(c.name)), kNoErr);
        ASSERT_NE(font->GetFace(), nullptr);
        EXPECT_GT(font->GetFontDataSize(), 0); // from the resource, not an installed file
        EXPECT_EQ(font->GetFace()->FamilyName(), "Nimbus Sans");
        EXPECT_EQ(font->GetFace()->StyleName(), c.style);
        EXPECT_EQ(font->GetFace()->IsBold(), c.bold);
        EXPECT_EQ(font->GetFace()->IsItalic(), c.italic);
        // Glyph index 0 means the face has no glyph for the character, so each face must cover at
        // least this accented letter.
        EXPECT_NE(font->GetFace()->CharIndex(u'\u00E9'), 0u);
    }
}

// A family nobody knows gets the shipped face of the style its name asks for.
TEST(ShippedFonts, StandInsKeepTheAskedStyle)
{
    FontResources resources(ReadBytes(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf"));
    for (auto [name, style] : {std::pair{u"Unknown Family 3e5a Bold", "Bold"},
                               {u"Unknown Family 3e5a Bold Italic", "Bold Italic"},
                               {u"Unknown Family 3e5a", "Regular"}}) {
        fCFont* font = nullptr;
        ASSERT_EQ(fCFont::Find(&font, F(name)), kNoErr);
        // The font keeps the name that was asked for; only the face behind it is a substitute.
        EXPECT_EQ(Text(font->GetName()), name);
        EXPECT_EQ(font->GetFace()->StyleName(), style);
    }
}
