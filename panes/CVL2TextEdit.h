#pragma once

#include <cstdint>

#include "panes/CVL2Control.h"

class CTxEdWidget;

enum : int32_t
{
    kTextEditFieldID = 4131,      // the entry field inside the bound widget
    kTextEditBackgroundID = 4132, // its background artwork
};

// A text entry field of a layout (kind 4). The bound widget is an image widget
// whose image is the field's background, drawn from image 4132 stretched along its
// length with both ends kept (opaque white when the stretch fails); the entry
// itself is the CTxEdWidget with id 4131 in its tree, whose text panes read and
// write directly. The control sends no messages and understands none.
class CVL2TextEdit : public CVL2Control
{
public:
    CVL2TextEdit() : CVL2Control(kControlTextEdit) {}

    // The field's text offsets (x 0.0, y 0.5; y 7.0 in the Japanese interface,
    // which draws its glyphs higher), then the background without redraw. The set-up
    // record is ignored.
    error Create(const void* setup) override;
    // 0 and nothing drawn when the bound widget has no image; 22 without image 4132
    // (the field keeps its look).
    error BuildImages(int32_t redraw) override;

    // Null when the field is absent or the control is not attached.
    CTxEdWidget* GetEditWidget() const;
    // Number entry on or off; integersOnly refuses a decimal point. Nothing without
    // the field.
    void SetNumeric(int32_t numeric, int32_t integersOnly);
};
