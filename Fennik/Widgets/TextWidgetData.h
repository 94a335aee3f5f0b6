/*
 * Parses the layout tags that two text widgets have in common, so that each needs a table only for
 * its own. A value is read from the block and then either set on the widget at once or stored in
 * the record. Read and setter failures take the same route through ReportedWidgetRead, which
 * reports them and passes the code on to stop the parse.
 */
#pragma once

#include <cstdint>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Widgets/WidgetData.h"

// A layout tag that could not be read is reported with its detail.
inline error ReportedWidgetRead(error err, const char* detail)
{
    if (err)
        ReportError(kErrResourceRead, detail);
    // The caller gets the original code; kErrResourceRead appears only in the report.
    return err;
}

// The layout tags that the text widget and the text image widget read alike: the
// font and its style, the text, the text list and auto-sizing. Any other tag
// leaves handled false for the widget's own table.
template <class Widget, class Record>
error ReadSharedTextChunk(Widget& widget, Record& record, uint32_t tag, fCMemFile* data, bool& handled)
{
    // Assumed true and cleared only by the default case. That case also returns kNoErr and reads
    // nothing, so the caller must test handled, and can then read the value from the same
    // position.
    handled = true;
    fCString text;
    int32_t value = 0;
    float number = 0.0f;
    error err = kNoErr;
    switch (tag) {
    case FourCC("font"):
        // The setter runs only after a good read, and its own failure is reported under the same
        // text.
        if (!(err = ReadWidgetDataString(data, text)))
            err = widget.SetFontName(text, 0, 0);
        return ReportedWidgetRead(err, "TxWidget font.");
    case FourCC("fsiz"):
        // The pixel height is stored as a float but set rounded; the point height below keeps its
        // fraction.
        if (!(err = ReadWidgetDataFloat(data, number)))
            err = widget.SetFontPixelHeight(RoundHalfAway(number), 0, 0);
        return ReportedWidgetRead(err, "TxWidget fsiz.");
    case FourCC("fpsz"):
        if (!(err = ReadWidgetDataFloat(data, number)))
            err = widget.SetFontPointHeight(number, 0, 0);
        return ReportedWidgetRead(err, "TxWidget fpsz.");
    case FourCC("fbld"):
        if (!(err = ReadWidgetDataFlag(data, value)))
            err = widget.SetBold(value, 0, 0);
        return ReportedWidgetRead(err, "TxWidget fbld.");
    case FourCC("fita"):
        if (!(err = ReadWidgetDataFlag(data, value)))
            err = widget.SetItalic(value, 0, 0);
        return ReportedWidgetRead(err, "TxWidget fita.");
    case FourCC("fudl"):
        if (!(err = ReadWidgetDataFlag(data, value)))
            err = widget.SetUnderline(value, 0, 0);
        return ReportedWidgetRead(err, "TxWidget fudl.");
    case FourCC("text"):
        if (!(err = ReadWidgetDataString(data, text)))
            err = widget.SetString(text, 0, 0);
        return ReportedWidgetRead(err, "TxWidget text.");
    // The value is two longs, an ID and then a field. Both are read before the lookup, so the
    // stream stands at the next tag even when there is no table.
    case FourCC("tex+"): {
        int32_t id = 0, field = 0;
        if (error read = ReportedWidgetRead(ReadWidgetDataLong(data, id), "TxWidget tex+ - ID."))
            return read;
        if (error read = ReportedWidgetRead(ReadWidgetDataLong(data, field), "TxWidget tex+ - Entry."))
            return read;
        // Without resources or a string table the text stays empty, and the widget's string is set
        // to that without an error.
        if (fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr)
            text = table->GetString(uint32_t(id), field);
        return ReportedWidgetRead(widget.SetString(text, 0, 0), "TxWidget tex+ - Failed to set text.");
    }
    // The list's name and index are only recorded here; nothing is looked up yet.
    case FourCC("txls"):
        return ReportedWidgetRead(ReadWidgetDataString(data, record.textListName), "TxWidget txls.");
    case FourCC("txlx"):
        return ReportedWidgetRead(ReadWidgetDataLong(data, record.textListIndex), "TxWidget txlx.");
    case FourCC("txsz"):
        // This setter's result is not used, so only the read can fail.
        if (!(err = ReadWidgetDataFlag(data, value)))
            widget.SetAutoSizeImage(value);
        return ReportedWidgetRead(err, "TxWidget txsz.");
    default:
        handled = false;
        return kNoErr;
    }
}
