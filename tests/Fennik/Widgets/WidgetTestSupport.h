#pragma once

#include <string>
#include <vector>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "tests/Fennik/Core/FakeApp.h"

// The application stand-in of the widget tests: it records what is sent through
// its broadcast road and says whether a main window exists.
class WidgetTestApp : public FakeApp
{
public:
    struct Sent
    {
        MessageID id;
        void* sender;
        int64_t arg;
    };

    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override
    {
        sent.push_back({id, sender, arg});
        return 0;
    }
    int32_t HasMainWindow() override { return mainWindow; }

    std::vector<Sent> sent;
    int32_t mainWindow = 1;
};

// A widget that is not a plain container, with a name, an id and a place, visible.
class TestWidget : public CWidget
{
public:
    explicit TestWidget(const char* name = "", int32_t id = 0, uint32_t type = FourCC("test"))
        : mTypeCode(type)
    {
        SetName(fCString(name));
        SetID(id);
        SetVisible(1, 0);
    }
    uint32_t TypeID() const override { return mTypeCode; }

private:
    uint32_t mTypeCode;
};

// Places a visible widget at a pixel rectangle inside its parent (added at the front).
inline CWidget* AddAt(CWidget* parent, CWidget* child, const fCRect& r)
{
    parent->AddChild(child, 0);
    child->SetPosition(r.left, r.top, 0);
    child->SetSize(r.Width(), r.Height(), 0);
    return child;
}

// A window root of the given size, visible.
inline CBackdrop* MakeRoot(int32_t width, int32_t height)
{
    auto* root = new CBackdrop;
    root->SetSize(width, height, 0);
    root->SetVisible(1, 0);
    return root;
}

// A visible colour widget at a pixel rectangle inside its parent (added at the front).
inline CCoWidget* AddColour(CWidget* parent, const fCRect& rect, uint32_t colour)
{
    auto* pane = new CCoWidget;
    pane->SetVisible(1, 0);
    pane->SetColour(CPixel(colour), 0);
    AddAt(parent, pane, rect);
    return pane;
}

// The names of a widget's children from index 0.
inline std::string ChildOrder(const CWidget* w)
{
    std::string order;
    for (int32_t i = 0; i < w->GetChildCount(); ++i)
        for (int32_t k = 0; k < w->GetChild(i)->GetName().length; ++k)
            order += char(w->GetChild(i)->GetName().GetText()[k]);
    return order;
}

// An effect whose extent is fixed; counts its rebuilds and its deletion, records the
// rectangles and opacities it is drawn with, and mixes its colour over them by the
// opacity it gets.
class FixedEffect : public CWidgetEffectBase
{
public:
    struct DrawCall
    {
        fCRect rect;
        int32_t opacity;
    };

    FixedEffect(const fCRect& extent, int* deleted = nullptr, uint32_t type = FourCC("fxfx"))
        : mDeleted(deleted), mTypeCode(type)
    {
        mWanted = extent;
    }
    ~FixedEffect() override
    {
        if (mDeleted)
            ++*mDeleted;
    }
    uint32_t TypeID() const override { return mTypeCode; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override
    {
        draws.push_back({rect, opacity});
        CImNav nav(target, rect);
        if (!nav.IsLocked())
            return drawError;
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                MixPixelWeighted(nav.Row(y)[x], uint32_t(opacity), colour);
        return drawError;
    }
    error PreRender(const fCRect& rect, CImage*, int32_t opacity) override
    {
        prepares.push_back({rect, opacity});
        return kNoErr;
    }
    error Rebuild() override
    {
        ++rebuilds;
        mExtent = mWanted;
        return kNoErr;
    }
    error RebuildFromImage(CImage*) override { return Rebuild(); }
    int rebuilds = 0;
    std::vector<DrawCall> draws;
    std::vector<DrawCall> prepares;
    CPixel colour{0xFF00FF00};
    error drawError = kNoErr;

private:
    fCRect mWanted;
    int* mDeleted;
    uint32_t mTypeCode;
};
