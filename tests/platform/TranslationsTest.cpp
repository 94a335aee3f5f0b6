// The toolkit's own texts in the interface's language: its shortcut key names and its
// dialogs' texts turn German once the German translation is loaded.
#include "platform/Translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/EventLoop.h"
#include "tests/platform/PlatformAppTest.h"

namespace {

class TranslationsTest : public PlatformAppTest
{
};

TEST_F(TranslationsTest, GermanNamesTheKeysAndTheDialogsTexts)
{
    EXPECT_EQ(platform::ShownShortcut(u'S'), u"Ctrl+Shift+S");
    EXPECT_FALSE(platform::LoadToolkitTranslations(u"XX"));
    EXPECT_EQ(platform::ShownShortcut(u'S'), u"Ctrl+Shift+S");
    // scripts/setup installs the toolkit's translations.
    ASSERT_TRUE(platform::LoadToolkitTranslations(u"DE"));
    EXPECT_EQ(platform::ShownShortcut(u'S'), u"Strg+Umschalt+S");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // Once is enough: a second call keeps the first.
    EXPECT_TRUE(platform::LoadToolkitTranslations(u"FR"));
    EXPECT_EQ(platform::ShownShortcut(u'S'), u"Strg+Umschalt+S");
}

} // namespace
