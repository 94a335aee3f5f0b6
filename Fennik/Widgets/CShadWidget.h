#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Widgets/CCoWidget.h"

constexpr uint32_t kShadWidgetTypeID = FourCC("shwg");

// Shadow edges: the alpha falls off toward each flagged edge.
constexpr uint32_t kShadowTop = 0x1;
constexpr uint32_t kShadowBottom = 0x2;
constexpr uint32_t kShadowLeft = 0x4;
constexpr uint32_t kShadowRight = 0x8;

// A colour widget that draws a soft shadow band: its rectangle in the colour (opaque
// black by default), the alpha falling off with a Gaussian g(f) = exp(-f²/2) toward
// the flagged edges and full elsewhere. The fall-off covers about 3.5 × radius
// pixels, reaching g(3.5) at the edge; a negative radius spreads it over the whole
// width or height. One factor per column and one per row are computed lazily.
class CShadWidget : public CCoWidget
{
public:
    CShadWidget();
    ~CShadWidget() override = default;

    static CShadWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CShadWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kShadWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // Marks the profiles for a rebuild at the new size.
    error OnSize() override;
    error ReadData(fCStream* stream) override;
    // 'swst', 'swsb', 'swsl', 'swsr', 'swrd'; any other tag goes to the colour widget.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

    virtual uint32_t GetShadowLocation() const { return mLocation; }
    virtual void SetShadowLocation(uint32_t flags, int32_t update);
    virtual void AddShadowLocation(uint32_t flags, int32_t update);
    virtual void ClearShadowLocation(uint32_t flags, int32_t update);
    virtual float ShadowRadius() const { return mRadius; }
    virtual void SetShadowRadius(float radius, int32_t update);
    // Rebuilds both profiles at the widget's size; 0 without doing anything for an
    // empty widget, 5 when a profile cannot be sized.
    virtual error BuildProfiles();

    const CMemBlockT<float>& HorizontalProfile() const { return mHorizontal; }
    const CMemBlockT<float>& VerticalProfile() const { return mVertical; }
    int32_t ProfilesDirty() const { return mDirty; }

private:
    void Changed(int32_t update);

    uint32_t mLocation = kShadowBottom;
    CMemBlockT<float> mHorizontal;
    CMemBlockT<float> mVertical;
    int32_t mDirty = 1;
    float mRadius = -1.0f;
};
