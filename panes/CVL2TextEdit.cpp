/*
 * Prepares a text entry field: it sets the text offsets for the interface language and paints the
 * background artwork into the bound widget's own image, while the entry itself is left to the
 * inner edit widget.
 */
#include "panes/CVL2TextEdit.h"

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "panes/CPaneHost.h"

error CVL2TextEdit::Create(const void*)
{
    if (CTxEdWidget* field = GetEditWidget()) {
        CTextRenderer& renderer = field->TextRenderer();
        renderer.mXOffset = 0.0f;
        renderer.mYOffset = PaneHost::LanguageResourceID() == kLanguageJapanese ? 7.0f : 0.5f;
    }
    return BuildImages(0);
}

error CVL2TextEdit::BuildImages(int32_t redraw)
{
    auto* widget = dynamic_cast<CImWidget*>(mWidget);
    if (!widget || !widget->Image())
        return kNoErr;
    CImage* art = CImage::CreateFromRes(kTextEditBackgroundID);
    if (!art)
        return kErrResourceNotFound;
    // The pixels are written between Decompress and Compress, and the effects are refreshed from
    // the finished image.
    widget->Decompress();
    CImage* image = widget->Image();
    if (StretchImage3Slice(image, art, 1, 0) != kNoErr) {
        CImNav nav(image, nullptr);
        nav.Fill(CPixel(0xFFFFFFFFu));
    }
    widget->Compress();
    return widget->RefreshEffects(redraw);
}

CTxEdWidget* CVL2TextEdit::GetEditWidget() const
{
    return mWidget ? dynamic_cast<CTxEdWidget*>(mWidget->FindWidgetByID(kTextEditFieldID)) : nullptr;
}

void CVL2TextEdit::SetNumeric(int32_t numeric, int32_t integersOnly)
{
    // The widget's second argument permits decimals, hence the negation: integersOnly 1 passes 0.
    if (CTxEdWidget* field = GetEditWidget())
        field->SetNumeric(numeric, !integersOnly);
}
