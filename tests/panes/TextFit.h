#pragma once

#include <string>
#include <vector>

#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CPaneHost.h"

// The texts of a pane that do not show whole, each "text (reason)": a visible text
// widget without word wrap one of whose lines (ended by LF or CR) is wider than its
// box or, placed by the justification, runs past its parent's edge; or that a
// visible sibling in front of it (drawn later: a lower index) overlaps in part.
inline void CollectHiddenTexts(CWidget* widget, std::vector<std::string>& out)
{
    auto name = [](CTxWidget* text) {
        const fCString s = text->String();
        std::string out;
        for (int32_t i = 0; i < s.length; ++i)
            out += s.data[i] < 0x80 ? char(s.data[i]) : '?';
        return out;
    };
    for (int32_t i = 0; i < widget->GetChildCount(); ++i) {
        CWidget* child = widget->GetChild(i);
        if (!child || !child->IsVisible())
            continue;
        CollectHiddenTexts(child, out);
        auto* text = dynamic_cast<CTxWidget*>(child);
        if (!text || text->WordWrap() || text->String().IsEmpty())
            continue;
        const fCString all = text->String();
        const fCRect box = text->GetRect();
        for (int32_t begin = 0; begin <= all.length;) {
            int32_t end = begin;
            while (end < all.length && all.data[end] != u'\n' && all.data[end] != u'\r')
                ++end;
            const fCString line = all.Mid(begin, end - begin);
            begin = end + 1;
            const int32_t extent = text->TextRenderer().GetTextExtent(line);
            const int32_t justify = text->Justify();
            const int32_t left = justify == 0   ? box.left
                                 : justify == 1 ? box.right - extent
                                                : box.left + (box.Width() - extent) / 2;
            if (extent > text->Width())
                out.push_back(name(text) + " (" + std::to_string(extent) + " px in " +
                              std::to_string(text->Width()) + ")");
            else if (left < 0 || left + extent > widget->Width())
                out.push_back(name(text) + " (cut by its parent at " + std::to_string(left) + ".." +
                              std::to_string(left + extent) + " of " + std::to_string(widget->Width()) + ")");
        }
        for (int32_t j = 0; j < i; ++j) {
            CWidget* over = widget->GetChild(j);
            // A sibling over the whole text (a button over a bar) hides no part of it.
            if (over && over->IsVisible() && over->GetRect().Intersects(box) &&
                !over->GetRect().Contains(box))
                out.push_back(name(text) + " (in part under a sibling)");
        }
    }
}

inline std::vector<std::string> HiddenTexts(CWidget* root)
{
    std::vector<std::string> out;
    if (root)
        CollectHiddenTexts(root, out);
    return out;
}

// The interfaces whose texts are checked for fit: German, the longest, and English.
struct sTestLanguage
{
    const char16_t* file;
    const char16_t* code;
    int32_t language;
};
inline constexpr sTestLanguage kTestLanguages[] = {{u"Languages:DE:system.fsf", u"DE", int32_t(3000000040)},
                                                   {u"Languages:EN:system.fsf", u"EN", kLanguageEnglish}};

// Loads a language's string table and tells the pane host which it is.
template <class App, class Host>
error UseLanguage(App& app, Host& host, const sTestLanguage& language)
{
    app.SetStringFileName(fCString(language.file));
    if (error err = app.LoadResourceFiles())
        return err;
    host.language = language.language;
    host.languageCode = fCString(language.code);
    return kNoErr;
}
