// Reads arbitrary bytes as one effect entry of widget data: the first four bytes
// choose the kind (a kind code as it stands, any other value one of the six kinds or
// an unknown one), the rest is the entry's value. The effect is attached to a plain
// colour widget or to a shaped one, drawn with the preparation pass, rebuilt at a
// new size and drawn again. A crash, a read that grows the stream, or an effect that
// is answered but not held by its widget is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "Fennik/Widgets/ReadWidgetEffect.h"
#include "platform/Alert.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A widget whose effects are rebuilt from an image of its pixels (a ring), as image
// widgets do; the image keeps its first size when the widget grows.
class ShapedWidget : public CCoWidget
{
public:
    ShapedWidget() : mImage(24, 18)
    {
        CImNav nav(&mImage, nullptr);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = ((x - 12) * (x - 12) + (y - 9) * (y - 9)) % 50 < 30 ? 0xC0FF8040u : 0u;
    }
    error UpdateEffect(CWidgetEffectBase* effect, int32_t update) override
    {
        if (!effect)
            return kNoErr;
        if (error err = effect->RebuildFromImage(&mImage))
            return err;
        UpdateEffectBounds();
        Invalidate(update);
        return kNoErr;
    }

private:
    CImage mImage;
};

uint32_t ChooseKind(uint32_t word)
{
    static constexpr uint32_t kKinds[] = {kEffectTagShadow, kEffectTagGlow,     kEffectTagCutout,
                                          kEffectTagBorder, kEffectTagGradient, kEffectTagTexture,
                                          FourCC("none")};
    for (uint32_t kind : kKinds)
        if (word == kind)
            return kind;
    return kKinds[word % 7];
}

bool Holds(CWidget& widget, CWidgetEffectBase* effect)
{
    for (uint32_t entry = 0; entry < 4; ++entry)
        if (widget.GetEffect(entry) == effect || widget.GetEffectLayer1(entry) == effect ||
            widget.GetEffectLayer2(entry) == effect)
            return true;
    return false;
}

void Paint(CBackdrop& root)
{
    const fCRect all(0, 0, root.Width(), root.Height());
    root.PreDrawPass(all, root.GetBackingImage(), 255);
    root.DrawInto(all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (size < 4 || size > (1u << 16))
        return 0;
    uint32_t word = 0;
    std::memcpy(&word, data, 4);
    const uint32_t kind = ChooseKind(word);
    // No value at all stands for the null stream: the kind's default effect.
    CMemBlock block(uint32_t(std::max<size_t>(size - 4, 1)), 1);
    if (!block.data)
        return 0;
    std::memcpy(block.data, data + 4, size - 4);

    CBackdrop root;
    Check(root.SetSize(72, 56, 0) == kNoErr);
    root.SetVisible(1, 0);
    CCoWidget* widget = (word & 0x100) ? new ShapedWidget : new CCoWidget;
    widget->SetVisible(1, 0);
    widget->SetColour(CPixel(0xFF6080A0u), 0);
    root.AddChild(widget, 0);
    widget->SetPosition(10, 12, 0);
    widget->SetSize(30, 20, 0);

    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();
    fCMemFile* source = size > 4 ? &stream : nullptr;
    CWidgetEffectBase* effect = ReadWidgetEffect(kind, widget, source);
    Check(stream.GetSize() == length);
    Check(stream.GetFilePos() <= length);
    if (effect)
        Check(Holds(*widget, effect) && effect->GetOwner() == widget);
    Paint(root);
    widget->SetSize(7, 41, 0);
    widget->UpdateAllEffects();
    Paint(root);
    widget->SetSize(1, 1, 0);
    widget->UpdateAllEffects();
    Paint(root);

    // The same bytes read without a widget: the caller owns what comes back.
    stream.SetFilePos(0);
    delete ReadWidgetEffect(kind, nullptr, source);
    return 0;
}
