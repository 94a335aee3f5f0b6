#pragma once

#include "Fennik/Core/fCString.h"

class CResourceIndex;
class fCStream;

// The static creators' common body: a new widget of the class, loaded from its
// resource chunk by id or by name; null when memory runs out or the loading fails
// (the widget is then deleted, with whatever it already owned).
template <typename Widget, typename Key>
Widget* NewWidgetFromRes(const Key& key, fCStream* stream, CResourceIndex* index)
{
    Widget* widget = new Widget;
    if (!widget)
        return nullptr;
    if (widget->GetFromRes(key, stream, index)) {
        delete widget;
        return nullptr;
    }
    return widget;
}
