#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Widgets/CWidget.h"

class fCMemFile;

constexpr uint32_t kCoWidgetTypeID = FourCC("cowg");

// The colour widget: a widget that fills its rectangle with a colour, the base of
// the image, mask, frame, shadow and table widgets. The colour's alpha is the
// widget's own alpha; blend mode 0 fills (alpha 255) or mixes over, modes 1-27 mix
// through that layer mix mode; a mode outside 0-27 draws nothing.
class CCoWidget : public CWidget
{
public:
    CCoWidget() { mType = kCoWidgetTypeID; }
    ~CCoWidget() override = default;

    uint32_t TypeID() const override { return kCoWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // A hit anywhere when the opacity reaches the opaque threshold (unsigned).
    int32_t OpaquePixel(fCPoint& point) override;
    // Writes the colour's alpha (255 when opaque-blit) over the top-left part of the
    // mask that the widget covers.
    error GetAlpha(CImage8* mask) override;
    error ReadData(fCStream* stream) override;
    // 'colr' and the effect tags; any other goes on to CWidget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

    // A changed colour or mode invalidates the widget area; update copies to the window
    // even when nothing changed.
    virtual void SetColour(const CPixel& colour, int32_t update);
    virtual CPixel GetColour() const { return mColour; }
    virtual int32_t GetBlendMode() const { return mBlendMode; }
    virtual error SetBlendMode(int32_t mode, int32_t update);

    // The colour with its alpha scaled by an opacity, as Render lays it.
    CPixel DrawnColour(int32_t opacity) const;

protected:
    CPixel mColour{0xFFFFFFFF};
    int32_t mBlendMode = 0;
};
