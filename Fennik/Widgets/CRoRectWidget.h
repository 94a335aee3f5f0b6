#pragma once

#include <cstdint>

#include "Fennik/Widgets/CImWidget.h"

constexpr uint32_t kRoRectWidgetTypeID = FourCC("rrwg");

// Rounded corners: 0x1 top-left, 0x2 top-right, 0x4 bottom-left, 0x8 bottom-right.
constexpr uint32_t kCornerTopLeft = 0x1;
constexpr uint32_t kCornerTopRight = 0x2;
constexpr uint32_t kCornerBottomLeft = 0x4;
constexpr uint32_t kCornerBottomRight = 0x8;

// An image widget that generates its own image at its size: a rectangle in the fill
// colour (the colour widget's colour) with anti-aliased rounded corners, an optional
// border and an optional title band along the top in the border colour. The picture
// is rebuilt when the widget is sized or a setter asks for it, and drawn like any
// image widget's; it cannot be replaced from outside. No value is clamped.
class CRoRectWidget : public CImWidget
{
public:
    CRoRectWidget() { mType = kRoRectWidgetTypeID; }
    ~CRoRectWidget() override = default;

    static CRoRectWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CRoRectWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                         CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kRoRectWidgetTypeID; }
    error ReadData(fCStream* stream) override;
    // 'rrad', 'rbwd', 'rtbh', 'rbcl', 'rctl', 'rctr', 'rcbl', 'rcbr'; any other tag
    // goes to the colour widget (the image widget's tags are not taken).
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

    // The generated image cannot be replaced: these do nothing.
    error SetImage(CImage*, int32_t, int32_t) override { return kNoErr; }
    error SetImageList(fCImageList*) override { return kNoErr; }
    error SetImageIndex(int32_t, int32_t, int32_t) override { return kNoErr; }
    error NextImage(int32_t, int32_t) override { return kNoErr; }
    // The image widget's filling step (after a new size): the picture is built instead.
    error FillImageWithColour() override { return BuildImage(); }

    virtual float Radius() const { return mRadius; }
    virtual error SetRadius(float radius, int32_t rebuild, int32_t update);
    virtual float BorderWidth() const { return mBorderWidth; }
    virtual error SetBorderWidth(float width, int32_t rebuild, int32_t update);
    virtual float TitleBarHeight() const { return mTitleBarHeight; }
    virtual error SetTitleBarHeight(float height, int32_t rebuild, int32_t update);
    virtual CPixel BorderColour() const { return mBorderColour; }
    virtual error SetBorderColour(const CPixel& colour, int32_t rebuild, int32_t update);
    virtual uint32_t CornerFlags() const { return mCornerFlags; }
    virtual error SetCornerFlags(uint32_t flags, int32_t rebuild, int32_t update);
    virtual error AddCornerFlags(uint32_t flags, int32_t rebuild, int32_t update);
    virtual error ClearCornerFlags(uint32_t flags, int32_t rebuild, int32_t update);
    virtual error SetFillColour(const CPixel& colour, int32_t rebuild, int32_t update);

    // Draws the picture into the image at its size and compresses it when that pays
    // (not with radius 0 or no rounded corner). 5 when the image cannot be opened.
    error BuildImage();
    // With rebuild, a new image at the widget's size and its effects refreshed; then
    // the widget area invalidated when visible and updated when asked.
    error Rebuild(int32_t rebuild, int32_t update);

private:
    float mRadius = 20.0f;
    float mBorderWidth = 0.0f;
    float mTitleBarHeight = 0.0f;
    CPixel mBorderColour{0xFF000000};
    uint32_t mCornerFlags = 0xF;
};
