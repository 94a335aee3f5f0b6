#pragma once

#include <cstdint>

#include "Fennik/Core/fTypes.h"

class CWidget;
class CWidgetEffectBase;
class fCMemFile;

// The effect kinds of widget data: the chunk tag names the kind.
constexpr uint32_t kEffectTagShadow = FourCC("shad");
constexpr uint32_t kEffectTagGlow = FourCC("glow");
constexpr uint32_t kEffectTagCutout = FourCC("ctot");
constexpr uint32_t kEffectTagBorder = FourCC("brde");
constexpr uint32_t kEffectTagGradient = FourCC("grdf");
constexpr uint32_t kEffectTagTexture = FourCC("txtr");

// Reads one effect entry of widget data (the value after its tag), makes the effect
// and attaches it to the widget in the layer and entry the data names. Every value
// is a little-endian 32-bit long or float; all kinds but the texture begin with the
// entry (0-3) and end with the overlay (0 layer 0, 1 layer 2, any other layer 1):
//   'shad', 'glow' (32 bytes): entry, colour 0x00RRGGBB, radius, offset x, offset y,
//       opacity, clipping (0 none, 1 inside, 2 outside, other: unchanged), overlay
//   'ctot' (28 bytes): entry, colour 0x00RRGGBB, radius, offset x, offset y,
//       opacity, overlay
//   'brde' (52 bytes): entry, top, left, right and bottom colours (ARGB), four
//       edge-active flags (exactly 1 is on), edge style (0 solid, 1 0x55555555,
//       2 0xCCCCCCCC, 3 0xF0F0F0F0, 4 0xFCCCFCCC, other solid, stored for the
//       active edges), width, opacity, overlay
//   'grdf' (36 + 8n bytes): entry, angle, blend mode, type, centre x, centre y, n,
//       n × (colour ARGB, location), opacity, overlay
//   'txtr': no value; entry 0 of layer 0.
// A null widget gives an unattached effect that the caller owns; a null stream the
// kind's default effect as entry 0 of layer 0.
//
// Answers the effect, or null after one report (ReportError): an unknown kind or an
// effect that cannot be made (kErrObjectCreation), a value that cannot be read (the
// read's code, with the value's text), an entry outside 0-3 or more gradient points
// than a gradient table holds (kErrBadParam), or a failed attach ("Shadow add to
// parent failed."; an effect the widget kept stays with it).
CWidgetEffectBase* ReadWidgetEffect(uint32_t kind, CWidget* widget, fCMemFile* stream);
