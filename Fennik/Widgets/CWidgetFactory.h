#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

class CWidget;
class fCStream;

// The widget factory: a widget of the class that a type code names, loaded from the
// resource chunk of that type. Known codes: 'wdgt', 'cowg', 'fmwg', 'imwg', 'rrwg',
// 'shwg', 'mkwg', 'bkdp' and 'txwg'; every other code is refused ("Unrecognised type in widget
// constructor."). A null stream means the application's resource file.
//
// With a parent the widget is added at its front and then belongs to it; a widget
// the parent does not take is deleted. Every failure is reported once and answers
// null.
CWidget* ConstructWidget(int32_t id, uint32_t type, CWidget* parent, fCStream* stream);
// The same by chunk name; an empty name is refused before any lookup.
CWidget* ConstructWidgetByName(const fCString& name, uint32_t type, CWidget* parent, fCStream* stream);
// The widget of the first chunk with that name, whatever its type, added to the
// parent as ConstructWidget adds it; null without a message when no chunk carries
// the name.
CWidget* ConstructWidgetFromStream(fCStream* stream, const fCString& name, CWidget* parent = nullptr);
