// The resources the tools and the brush-outline cursors name: the main window's
// software cursors and the palette knife's mode pictures, read from the program's
// built resource file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "platform/FontLibrary.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeApp.h"
#include "tests/support/FakeResources.h"
#include "tests/support/TestStreams.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CVL2CursorManager.h"

namespace {

// The program's built resource file.
Bytes BuiltResourceFile()
{
    std::ifstream in(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's resources, which also hold its fonts: the root's notices draw text.
class BuiltResourcesWithFonts : public FakeResources
{
public:
    BuiltResourcesWithFonts() : FakeResources(BuiltResourceFile())
    {
        EXPECT_TRUE(platform::StartFontLibrary());
        Load(fontStream, BuiltResourceFile());
        EXPECT_EQ(ReadResourceIndex(&fontIndex, &fontStream), kNoErr);
        fontStream.Rewind();
    }
    ~BuiltResourcesWithFonts()
    {
        // The fonts close their faces before the library stops.
        for (CResourcePool& pool : mPools)
            pool.DeleteAll();
        platform::StopFontLibrary();
    }
    fCStream* GetFontResourceStream() override { return &fontStream; }
    CResourceIndex* GetFontResourceIndex() override { return &fontIndex; }

    LineMemStream fontStream;
    CResourceIndex fontIndex;
};

} // namespace

// The main window's root takes the five cursors as the program's set-up does: each is
// a picture whose widget id is the cursor id that the cursor manager selects, its
// layout position the hot spot.
TEST(ToolResources, MainWindowCursors)
{
    FakeApp app;
    CapturedAlerts alerts;
    BuiltResourcesWithFonts resources;
    CWidget* made = ConstructWidgetFromStream(nullptr, fCString(u"Velmora"));
    auto* root = dynamic_cast<CBackdrop*>(made);
    ASSERT_NE(root, nullptr);
    for (int32_t id : {kCursorPointer, kCursorMove, kCursorRotate, kCursorZoom, kCursorPointerAlt}) {
        CImWidget* cursor = CImWidget::NewFromRes(id);
        ASSERT_NE(cursor, nullptr) << id;
        const WidgetLayoutInfo& place = cursor->GetLayoutInfo();
        ASSERT_EQ(root->AddCursor(cursor, fCPoint(int32_t(place.x), int32_t(place.y))), kNoErr);
    }
    ASSERT_EQ(root->GetCursorTable().count, 5);
    for (int32_t id : {kCursorPointer, kCursorMove, kCursorRotate, kCursorZoom, kCursorPointerAlt}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(root->SetCursorByID(id), kNoErr);
        auto* cursor = dynamic_cast<CImWidget*>(root->GetCursor());
        ASSERT_NE(cursor, nullptr);
        ASSERT_NE(cursor->Image(), nullptr);
        EXPECT_GE(cursor->Image()->GetWidth(), 16);
        EXPECT_EQ(cursor->Width(), cursor->Image()->GetWidth());
    }
    // No cursor is chosen at start: the system cursor shows until the manager picks.
    delete made;
    EXPECT_TRUE(alerts.texts.empty());
}

TEST(ToolResources, KnifeModePictures)
{
    FakeApp app;
    FakeResources resources(BuiltResourceFile());
    fCImageList* list = fCImageList::NewFromRes(CPaletteKnifeNew::kKnifeModeImages, &resources.mStream);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(list->GetImage(i), nullptr);
        EXPECT_EQ(list->GetImage(i)->GetWidth(), 40);
        EXPECT_EQ(list->GetImage(i)->GetHeight(), 40);
    }
    delete list;
}
