#pragma once

#include <cstdint>

#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CCoWidget.h"

constexpr uint32_t kFrameWidgetTypeID = FourCC("fmwg");

// The frame widget: its area is split into two complementary regions, the colour
// region drawn in the region colour (rectangles that code moves in and out of it)
// and the fill region drawn in the fill colour, so a frame can mark a moving area
// in one colour inside a background of another without any image. Both regions
// are in local coordinates and start empty; every size change sets the fill region
// to the widget's area less the colour region.
class CFrameWidget : public CCoWidget
{
public:
    CFrameWidget() { mType = kFrameWidgetTypeID; }
    ~CFrameWidget() override = default;

    static CFrameWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CFrameWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                        CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kFrameWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // The fill region becomes the widget's area; with auto clear on size the colour
    // region empties, otherwise it stays as it was (not clipped to the new size).
    error OnSize() override;
    error ReadData(fCStream* stream) override;

    virtual void SetRegionColour(const CPixel& colour, int32_t update);
    virtual CPixel GetRegionColour() const { return mRegionColour; }
    virtual void SetAutoClearOnSize(int32_t flag) { mAutoClearOnSize = flag; }
    // Moves a local rectangle into the colour region, or back to the fill region.
    virtual error AddRegionRect(const fCRect& rect, int32_t update);
    virtual error RemoveRegionRect(const fCRect& rect, int32_t update);
    // Empties the colour region; the fill region becomes the widget's area.
    virtual error ClearRegion(int32_t update);

    const CRegion& GetColourRegion() const { return mColourRegion; }
    const CRegion& GetFillRegion() const { return mFillRegion; }

    // 'frcl'; every other tag goes to the colour widget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

protected:
    CPixel mRegionColour{0xFF000000};
    CRegion mColourRegion;
    CRegion mFillRegion;
    int32_t mAutoClearOnSize = 1;
};
