/*
 * Turns a type code and a resource key into a loaded widget. A constant table maps each accepted
 * code to two creators, one keyed by id and one by name, and to a failure text. The entry points
 * meet in one template that picks the table row, loads the widget and hands it to the parent, if
 * there is one. The variant that knows just a name first walks the chunk headers of the stream to
 * learn the type.
 */
#include "Fennik/Widgets/CWidgetFactory.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CFrameWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CRoRectWidget.h"
#include "Fennik/Widgets/CShadWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/WidgetCreators.h"

namespace {

// Gives every widget class the same plain function signature, so that kWidgetKinds can hold the
// creators as pointers.
template <typename Widget>
CWidget* CreateByID(const int32_t& id, fCStream* stream)
{
    return NewWidgetFromRes<Widget>(id, stream, nullptr);
}

template <typename Widget>
CWidget* CreateByName(const fCString& name, fCStream* stream)
{
    return NewWidgetFromRes<Widget>(name, stream, nullptr);
}

// One row per accepted type code; failure is the text reported when the chosen creator answers
// null.
struct sWidgetKind
{
    uint32_t type;
    CWidget* (*byID)(const int32_t& id, fCStream* stream);
    CWidget* (*byName)(const fCString& name, fCStream* stream);
    const char* failure;
};

template <typename Widget>
constexpr sWidgetKind Kind(uint32_t type, const char* failure)
{
    return {type, &CreateByID<Widget>, &CreateByName<Widget>, failure};
}

// The classes that layout data may name. The text image, table ('tbwg', 'mltb'),
// static, rotated, sub-pixel, transition and splash widgets are made by code only.
const sWidgetKind kWidgetKinds[] = {
    Kind<CWidget>(kWidgetTypeID, "Widget Constructor widget create failed."),
    Kind<CCoWidget>(kCoWidgetTypeID, "Widget Constructor cowidget create failed."),
    Kind<CFrameWidget>(kFrameWidgetTypeID, "Widget Constructor framewidget create failed."),
    Kind<CImWidget>(kImWidgetTypeID, "Widget Constructor imwidget create failed."),
    Kind<CRoRectWidget>(kRoRectWidgetTypeID, "Widget Constructor rorectwidget create failed."),
    Kind<CShadWidget>(kShadWidgetTypeID, "Widget Constructor shadwidget create failed."),
    Kind<CMaskWidget>(kMaskWidgetTypeID, "Widget Constructor maskwidget create failed."),
    Kind<CBackdrop>(kBackdropTypeID, "Widget Constructor backdrop create failed."),
    Kind<CTxWidget>(kTxWidgetTypeID, "Widget Constructor txwidget create failed."),
    Kind<CTxEdWidget>(kTxEdWidgetTypeID, "Widget Constructor txedwidget create failed."),
};

fCStream* ApplicationStream(fCStream* stream)
{
    // A stream from the caller is kept. Without one and without gResources the result is null.
    if (!stream && gResources)
        stream = gResources->GetResourceStream();
    return stream;
}

template <typename Key>
CWidget* Construct(const Key& key, uint32_t type, CWidget* parent, fCStream* stream)
{
    stream = ApplicationStream(stream);
    const sWidgetKind* kind = nullptr;
    for (const sWidgetKind& entry : kWidgetKinds)
        if (entry.type == type)
            kind = &entry;
    if (!kind) {
        ReportError(kErrObjectCreation, "Unrecognised type in widget constructor.");
        return nullptr;
    }
    CWidget* widget = nullptr;
    // Settled at compile time: the branch for the other key type is discarded, so it need not
    // accept this key.
    if constexpr (std::is_same_v<Key, fCString>)
        widget = kind->byName(key, stream);
    else
        widget = kind->byID(key, stream);
    if (!widget) {
        ReportError(kErrObjectCreation, kind->failure);
        return nullptr;
    }
    // Without a parent the widget is handed to the caller, who has to delete it or give it to a
    // parent.
    if (parent) {
        if (error err = parent->AddChild(widget, 0)) {
            ReportError(err, "Widget Constructor parent add failed.");
            // A child that could not be laid out may already stand in the array.
            if (parent->IndexOfChild(widget) >= 0)
                parent->DetachChild(widget, 0);
            // The detach above keeps a pointer to the deleted widget out of the parent's array.
            delete widget;
            return nullptr;
        }
    }
    return widget;
}

} // namespace

CWidget* ConstructWidget(int32_t id, uint32_t type, CWidget* parent, fCStream* stream)
{
    return Construct(id, type, parent, stream);
}

CWidget* ConstructWidgetByName(const fCString& name, uint32_t type, CWidget* parent, fCStream* stream)
{
    if (name.IsEmpty()) {
        ReportError(kErrBadParam, "No res name in widget constructor.");
        return nullptr;
    }
    return Construct(name, type, parent, stream);
}

CWidget* ConstructWidgetFromStream(fCStream* stream, const fCString& name, CWidget* parent)
{
    stream = ApplicationStream(stream);
    if (name.IsEmpty()) {
        ReportError(kErrBadParam, "No res name in widget constructor.");
        return nullptr;
    }
    // The walk begins at the start, wherever the caller left the stream; a null stream or a failed
    // rewind ends it without a report.
    if (!stream || stream->Rewind())
        return nullptr;
    // Each step moves to the next chunk's start, which the header check keeps inside
    // the file and beyond the current one, so the walk always ends.
    const int64_t length = stream->Length();
    while (stream->GetFilePos() < length) {
        sResourceChunk chunk;
        fCString chunkName;
        int32_t id = 0;
        error err = ReadResourceChunkHeader(stream, length, chunk);
        // A version chunk is not asked for an id or name; it is passed over by its end like a
        // chunk whose name differs.
        if (!err && chunk.type != kResourceVersionType)
            err = ReadResourceChunkIDAndName(stream, chunk, id, chunkName);
        if (err) {
            ReportError(err, "Widget construct input error");
            return nullptr;
        }
        if (chunk.type != kResourceVersionType && chunkName == name) {
            // Just the type is taken from the chunk found here. The creator looks the name up
            // again, so the stream goes back to its start.
            stream->Rewind();
            return ConstructWidgetByName(name, chunk.type, parent, stream);
        }
        if (stream->SetFilePos(chunk.end))
            return nullptr;
    }
    return nullptr;
}
