#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

// An owning list of loaded resource objects, searched by id and by name, so that a
// resource is loaded once and found again. An object in a pool has its pooled flag
// set. An object belongs to one pool at a time: a pooled object is refused, so no
// object is ever deleted twice.
class CResourcePool : public fCBaseObject
{
public:
    CResourcePool() = default;
    virtual ~CResourcePool();
    CResourcePool(const CResourcePool&) = delete;
    CResourcePool& operator=(const CResourcePool&) = delete;

    // Appends the object and sets its pooled flag: 0; kErrOutOfMemory when the array cannot grow
    // (the object stays the caller's); kErrBadParam for a null object or one already pooled.
    error Add(fCResourceObject* object);
    int32_t GetCount() const { return mObjects.GetCount(); }
    // The object at that place; null outside the pool.
    fCResourceObject* GetAt(int32_t index) const;
    // Removes the place and deletes its object; a place outside the pool is ignored.
    void DeleteAt(int32_t index);
    // Removes the place without deleting the object and clears its pooled flag.
    void DetachAt(int32_t index);
    // The first object with that id, or null.
    fCResourceObject* FindByID(int32_t id) const;
    // The first object whose name equals name unit for unit, or null; an empty name
    // names no object.
    fCResourceObject* FindByName(const fCString& name) const;
    // Deletes every object and frees the array.
    void DeleteAll();

private:
    fCArray<fCResourceObject*> mObjects;
};
