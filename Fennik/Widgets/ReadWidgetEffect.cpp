/*
 * Builds one visual effect from a widget's layout stream and hangs it on the widget.
 * ReadWidgetEffect first makes a default object for the kind, then lets that kind's reader
 * overwrite its settings in stored order, and attaches it last. The readers apply values as they
 * arrive but hand the entry and the overlay back, because those two pick the slot and matter only
 * at the attach. A failed read leaves a half-set effect, which ReadWidgetEffect deletes; the
 * failure has been reported by then.
 */
#include "Fennik/Widgets/ReadWidgetEffect.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectBorder.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/CWidgetEffectTexture.h"
#include "Fennik/Widgets/WidgetData.h"

namespace {

// Reads values in order; the first failure is reported with its value's text and
// every later read is skipped.
class EffectValueReader
{
public:
    explicit EffectValueReader(fCMemFile* stream) : mStream(stream) {}

    // The reader keeps no failure state: later reads are skipped because the callers chain these
    // calls with || and return on false. A call made after a failure would read on from wherever
    // the stream stands.
    bool Long(int32_t& value, const char* text) { return Check(ReadWidgetDataLong(mStream, value), text); }
    bool Float(float& value, const char* text) { return Check(ReadWidgetDataFloat(mStream, value), text); }
    // The entry index, which must name one of a layer's four entries.
    bool Entry(int32_t& entry, const char* text)
    {
        // A failed read returns here, before the range test, so one bad entry gives one report and
        // not two.
        if (!Long(entry, text))
            return false;
        return Check(entry < 0 || entry > 3 ? kErrBadParam : kNoErr, text);
    }
    // Takes any error code, so range tests share the path of failed reads; kNoErr reports nothing
    // and gives true.
    bool Check(error err, const char* text)
    {
        if (err)
            ReportError(err, text);
        return err == kNoErr;
    }

private:
    fCMemFile* mStream;
};

// The texts of the shadow's and the glow's values.
struct sShadowTexts
{
    // Goes with the entry index, the first value read, and not with the overlay that picks the
    // layer.
    const char* layer;
    const char* colour;
    const char* radius;
    const char* xOff;
    const char* yOff;
    const char* opacity;
    const char* clip;
    const char* overlay;
};

// Filled by position, so the order must match the fields of sShadowTexts; a swap would show only
// as a wrong text in a report.
constexpr sShadowTexts kShadowTexts = {"Shadow layer.",          "Shadow colour.", "Shadow Radius.",
                                       "Shadow XOff.",           "Shadow YOff.",   "Shadow Opacity.",
                                       "Shadow Clip to Widget.", "Shadow Overlay."};
constexpr sShadowTexts kGlowTexts = {"Glow layer.", "Glow colour.",  "Glow Radius.",         "Glow XOff.",
                                     "Glow YOff.",  "Glow Opacity.", "Glow Clip to Widget.", "Glow Overlay."};

// Serves both the shadow and the glow: their values are stored alike, and only the texts in t
// differ.
bool ReadShadow(EffectValueReader& in, CWidgetEffectShadow& effect, const sShadowTexts& t, int32_t& entry,
                int32_t& overlay)
{
    int32_t colour = 0, x = 0, y = 0, opacity = 0, clip = 0;
    float radius = 0.0f;
    if (!in.Entry(entry, t.layer) || !in.Long(colour, t.colour))
        return false;
    effect.SetColour(CPixel(uint32_t(colour)), 0);
    if (!in.Float(radius, t.radius))
        return false;
    effect.SetRadius(radius, 0);
    if (!in.Long(x, t.xOff) || !in.Long(y, t.yOff))
        return false;
    effect.SetOffset(fCPoint(x, y), 0);
    if (!in.Long(opacity, t.opacity))
        return false;
    effect.SetOpacity(opacity, 0);
    if (!in.Long(clip, t.clip))
        return false;
    // Both setters run for 0 to 2, so 0 switches both clippings off and 1 or 2 leaves exactly one
    // on. Any other value keeps what the new effect started with and is no error.
    if (clip >= 0 && clip <= 2) {
        effect.SetClipInside(clip == 1, 0);
        effect.SetClipOutside(clip == 2, 0);
    }
    return in.Long(overlay, t.overlay);
}

// Follows the order of ReadShadow without the clip value; reading one here would swallow the
// overlay and shift whatever follows in the stream.
bool ReadCutout(EffectValueReader& in, CWidgetEffectCutout& effect, int32_t& entry, int32_t& overlay)
{
    int32_t colour = 0, x = 0, y = 0, opacity = 0;
    float radius = 0.0f;
    if (!in.Entry(entry, "Cutout layer.") || !in.Long(colour, "Cutout colour."))
        return false;
    effect.SetColour(CPixel(uint32_t(colour)), 0);
    if (!in.Float(radius, "Cutout Radius."))
        return false;
    effect.SetRadius(radius, 0);
    if (!in.Long(x, "Cutout XOff.") || !in.Long(y, "Cutout YOff."))
        return false;
    effect.SetOffset(fCPoint(x, y), 0);
    if (!in.Long(opacity, "Cutout Opacity."))
        return false;
    effect.SetOpacity(opacity, 0);
    return in.Long(overlay, "Cutout Overlay.");
}

uint32_t BorderPattern(int32_t style)
{
    static constexpr uint32_t kPatterns[] = {0xFFFFFFFFu, 0x55555555u, 0xCCCCCCCCu, 0xF0F0F0F0u, 0xFCCCFCCCu};
    // The style is signed, so both bounds are needed before it indexes the table: -1 and 5 give
    // the solid pattern, 2 gives 0xCCCCCCCC.
    return style >= 0 && style <= 4 ? kPatterns[style] : 0xFFFFFFFFu;
}

bool ReadBorder(EffectValueReader& in, CWidgetEffectBorder& effect, int32_t& entry, int32_t& overlay)
{
    struct Edge
    {
        int32_t mask;
        const char* colourText;
        const char* activeText;
    };
    // The order is that of the stored values, once for the colours and again for the flags, so it
    // cannot be rearranged freely.
    static constexpr Edge kEdges[] = {
        {kBorderEdgeTop, "Border top colour.", "Border top edge active."},
        {kBorderEdgeLeft, "Border left colour.", "Border left edge active."},
        {kBorderEdgeRight, "Border right colour.", "Border right edge active."},
        {kBorderEdgeBottom, "Border bottom colour.", "Border bottom edge active."},
    };
    if (!in.Entry(entry, "Border layer."))
        return false;
    // All four colours are stored before the first flag, so a single loop over both would misread
    // the data. An inactive edge gets its colour too.
    for (const Edge& edge : kEdges) {
        int32_t colour = 0;
        if (!in.Long(colour, edge.colourText))
            return false;
        effect.SetEdgeColour(edge.mask, CPixel(uint32_t(colour)), 0);
    }
    int32_t active = 0;
    for (const Edge& edge : kEdges) {
        int32_t flag = 0;
        if (!in.Long(flag, edge.activeText))
            return false;
        // Flags of 1, 0, 1, 2 give the top and right edges only, as 2 does not count as on.
        if (flag == 1)
            active |= edge.mask;
    }
    int32_t style = 0, opacity = 0;
    float width = 0.0f;
    if (!in.Long(style, "Border edge style."))
        return false;
    // The pattern has to wait for the style, which is stored after the flags; one call then covers
    // the active edges together.
    effect.SetEdgePattern(active, BorderPattern(style), 0);
    if (!in.Float(width, "Border Width."))
        return false;
    effect.SetBorderThickness(width, 0);
    if (!in.Long(opacity, "Border Opacity."))
        return false;
    effect.SetOpacity(opacity, 0);
    return in.Long(overlay, "Border Overlay.");
}

bool ReadGradient(EffectValueReader& in, CWidgetEffectGradient& effect, int32_t& entry, int32_t& overlay)
{
    int32_t count = 0, opacity = 0;
    // These values go straight into the effect's members, and the || chain keeps them in stored
    // order and stops at the first failure.
    if (!in.Entry(entry, "Gradient layer.") || !in.Float(effect.mAngle, "Gradient Effect angle.") ||
        !in.Long(effect.mBlendMode, "Gradient Effect blend.") ||
        !in.Long(effect.mType, "Gradient Effect type.") ||
        !in.Float(effect.mCentreX, "Gradient Effect centre x.") ||
        !in.Float(effect.mCentreY, "Gradient Effect centre y.") ||
        !in.Long(count, "Gradient Effect Num Points."))
        return false;
    // A table holds 4096 colours: more points than that is damaged data.
    if (!in.Check(count > CGradient::kMaxReadPoints ? kErrBadParam : kNoErr, "Gradient Effect Num Points."))
        return false;
    // A count of 0 or below passes the check above and adds no point, so the opacity is read next.
    // A count of 2 takes 16 bytes before it.
    for (int32_t i = 0; i < count; ++i) {
        int32_t colour = 0;
        float location = 0.0f;
        if (!in.Long(colour, "Gradient Effect Point colour.") ||
            !in.Float(location, "Gradient Effect Point loc."))
            return false;
        effect.mGradient.AddPoint(CPixel(uint32_t(colour)), location);
    }
    if (!in.Long(opacity, "Gradient Opacity."))
        return false;
    effect.SetOpacity(opacity, 0);
    return in.Long(overlay, "Gradient Overlay.");
}

// The new effect of a kind and its creation text; null effect for an unknown kind.
CWidgetEffectBase* NewEffect(uint32_t kind, const char*& text)
{
    // The text is set before new, so that a null result still tells a kind that could not be made
    // from an unknown one, whose text is null.
    switch (kind) {
    case kEffectTagShadow:
        text = "Widget shadow effect.";
        return new CWidgetEffectShadow;
    case kEffectTagGlow:
        text = "Widget Glow effect.";
        return new CWidgetEffectGlow;
    case kEffectTagCutout:
        text = "Widget cutout effect.";
        return new CWidgetEffectCutout;
    case kEffectTagBorder:
        text = "Widget border effect.";
        return new CWidgetEffectBorder;
    case kEffectTagGradient:
        text = "Widget gradient effect.";
        return new CWidgetEffectGradient;
    case kEffectTagTexture:
        text = "Widget texture effect.";
        return new CWidgetEffectTexture;
    default:
        text = nullptr;
        return nullptr;
    }
}

} // namespace

CWidgetEffectBase* ReadWidgetEffect(uint32_t kind, CWidget* widget, fCMemFile* stream)
{
    const char* text = nullptr;
    CWidgetEffectBase* effect = NewEffect(kind, text);
    if (!effect) {
        ReportError(kErrObjectCreation, text ? text : "Unrecognised type in widget constructor.");
        return nullptr;
    }
    // Both stay 0 when nothing is read, which selects the first entry of layer 0 below.
    int32_t entry = 0, overlay = 0;
    if (stream && kind != kEffectTagTexture) {
        EffectValueReader in(stream);
        bool read = false;
        switch (kind) {
        case kEffectTagShadow:
            read = ReadShadow(in, *static_cast<CWidgetEffectShadow*>(effect), kShadowTexts, entry, overlay);
            break;
        case kEffectTagGlow:
            // The glow goes through the shadow's reader, so this cast relies on CWidgetEffectGlow
            // deriving from CWidgetEffectShadow.
            read = ReadShadow(in, *static_cast<CWidgetEffectShadow*>(effect), kGlowTexts, entry, overlay);
            break;
        case kEffectTagCutout:
            read = ReadCutout(in, *static_cast<CWidgetEffectCutout*>(effect), entry, overlay);
            break;
        case kEffectTagBorder:
            read = ReadBorder(in, *static_cast<CWidgetEffectBorder*>(effect), entry, overlay);
            break;
        // Only the gradient can arrive here: NewEffect has turned away unknown kinds, and the
        // texture is excluded above. A new kind needs its own case, or its effect would be cast to
        // a gradient.
        default:
            read = ReadGradient(in, *static_cast<CWidgetEffectGradient*>(effect), entry, overlay);
            break;
        }
        // The reader has already reported the failure, and no widget knows the effect yet, so it
        // is deleted without a second report.
        if (!read) {
            delete effect;
            return nullptr;
        }
    }
    // The entry and overlay that were read are dropped here; a caller that attaches the effect
    // later must choose the slot itself.
    if (!widget)
        return effect;
    error err = kNoErr;
    // Remembers which attach was tried, so that a failure looks in the same layer; 1 fits the last
    // branch.
    int32_t layer = 1;
    if (overlay == 0) {
        layer = 0;
        err = widget->AttachEffect(effect, entry, 0);
    } else if (overlay == 1) {
        layer = 2;
        err = widget->AttachEffectLayer2(effect, entry, 0);
    } else {
        err = widget->AttachEffectLayer1(effect, entry, 0);
    }
    if (err) {
        ReportError(err, "Shadow add to parent failed.");
        // An effect that the widget stored stays with it; one it refused is ours.
        CWidgetEffectBase* held = layer == 0   ? widget->GetEffect(uint32_t(entry))
                                  : layer == 2 ? widget->GetEffectLayer2(uint32_t(entry))
                                               : widget->GetEffectLayer1(uint32_t(entry));
        // Comparing pointers settles ownership: deleting an effect the widget still holds would
        // leave it a dangling pointer. The caller gets null either way.
        if (held != effect)
            delete effect;
        return nullptr;
    }
    return effect;
}
