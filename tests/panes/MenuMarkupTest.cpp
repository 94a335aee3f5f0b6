// How the menu bar reads an entry of a menu definition and which entries get a
// keyboard shortcut.

#include <gtest/gtest.h>

#include <string>

#include "panes/COSMenuManager.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

std::u16string Std(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

} // namespace

TEST(MenuMarkup, EntriesTitlesShortcutsAndSubmenus)
{
    constexpr uint32_t kCommand = platform::kModifierCommand;
    constexpr uint32_t kShift = platform::kModifierShift;
    const struct Case
    {
        const char16_t* text;
        int32_t command;
        const char16_t* title;
        const char16_t* code;
        const char16_t* submenu;
        bool separator;
        char16_t key;
        uint32_t modifiers;
    } cases[] = {
        // The separator text alone; behind a prefix it is an item showing that text.
        {u"-", 1, u"-", u"", u"", true, 0, 0},
        {u"*-", 1, u"-", u"", u"", false, 0, 0},
        {u"+Save~CS", 1, u"Save", u"CS", u"", false, u'S', kCommand},
        {u"- ", 1, u"- ", u"", u"", false, 0, 0},
        // "C" + key is Command, "CS" + key Command-Shift; other letters give no shortcut.
        {u"Undo~CZ", 1, u"Undo", u"CZ", u"", false, u'Z', kCommand},
        {u"Save As~CSS", 1, u"Save As", u"CSS", u"", false, u'S', kCommand | kShift},
        {u"Smudge~SK", 1, u"Smudge", u"SK", u"", false, 0, 0},
        {u"Open~C", 1, u"Open", u"C", u"", false, 0, 0},
        // "~" with nothing after it, or alone: no shortcut.
        {u"Tidy~", 1, u"Tidy", u"", u"", false, 0, 0},
        {u"~", 1, u"", u"", u"", false, 0, 0},
        // The help item takes the help key without Command, whatever its code's key.
        {u"Help~C?", MenuCommand(122), u"Help", u"C?", u"", false, platform::Window::kMenuKeyHelp, 0},
        {u"Help~C?", MenuCommand(123), u"Help", u"C?", u"", false, u'?', kCommand},
        // A submenu by name; the text is cut at ">" first, at any position.
        {u"Open Recent>MBRecent", 1, u"Open Recent", u"", u"MBRecent", false, 0, 0},
        {u"Size~CD>MBSizes", 1, u"Size", u"CD", u"MBSizes", false, u'D', kCommand},
        {u"A>B~CX", 1, u"A", u"", u"B~CX", false, 0, 0},
        {u">MBX", 1, u"", u"", u"MBX", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str());
        sMenuEntryMarkup entry = ParseMenuEntry(fCString(c.text), fCString(u"-"));
        EXPECT_EQ(Std(entry.title), c.title);
        EXPECT_EQ(Std(entry.shortcut), c.code);
        EXPECT_EQ(Std(entry.submenu), c.submenu);
        EXPECT_EQ(entry.separator, c.separator);
        sMenuShortcut shortcut = MenuShortcutFor(entry.shortcut, c.command);
        EXPECT_EQ(shortcut.key, c.key);
        EXPECT_EQ(shortcut.modifiers, c.modifiers);
    }
}
