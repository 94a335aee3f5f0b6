#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

class CResourceIndex;
class CResourcePool;
class fCResourceObject;
class fCStream;
class fCStringTable;

// What the resource readers of the lower layers need of the application object:
// its default resource stream with that file's index, its string table and its
// resource pools. The application class (CAppBase in Fennik/App) implements it and
// publishes itself as gResources for its lifetime, as it does as gApp.
class fCResourceServices
{
public:
    // The first resource file, the stream a resource loader reads when it is given
    // none; null while no resource file is open.
    virtual fCStream* GetResourceStream() = 0;
    // That file's chunk index (possibly without entries).
    virtual CResourceIndex* GetResourceIndex() = 0;
    // The table that every visible text comes from.
    virtual fCStringTable* GetStringTable() = 0;
    // Pool 0..5; null for any other number.
    virtual CResourcePool* GetResourcePool(int32_t pool) = 0;
    // The first object with that id or name in the given pool, or with pool -1 in
    // pools 0 to 4 in that order; null when there is none.
    virtual fCResourceObject* FindResourceByID(int32_t pool, int32_t id) = 0;
    virtual fCResourceObject* FindResourceByName(int32_t pool, const fCString& name) = 0;
    // The font resource file, which a font loader reads when it is given no stream,
    // and its index; null when there is none.
    virtual fCStream* GetFontResourceStream() { return nullptr; }
    virtual CResourceIndex* GetFontResourceIndex() { return nullptr; }

protected:
    // Never deleted through this interface.
    ~fCResourceServices() = default;
};

// The application object's resources: null before its constructor and after its
// destructor.
extern fCResourceServices* gResources;
