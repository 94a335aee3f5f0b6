#pragma once

#include <cstdint>

#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"

class CImageBase;
class CResourceIndex;
class fCStream;

// Finds the 'imag' chunk of that id or name and leaves the stream at its payload, as
// every resource loader does (LocateResourceChunk): on return stream and index hold
// what was used.
error LocateImageResource(CImageBase* image, int32_t id, fCStream*& stream, CResourceIndex*& index);
error LocateImageResource(CImageBase* image, const fCString& name, fCStream*& stream, CResourceIndex*& index);

// The first object of an application pool with that id (or that name, unit for unit)
// that is of the class T; null when there is none or no application. The pools hold
// objects of several kinds under one id space: an object of another kind is passed
// over, never handed out as a T.
template <typename T>
T* FindPooledResource(int32_t pool, int32_t id)
{
    CResourcePool* objects = gResources ? gResources->GetResourcePool(pool) : nullptr;
    for (int32_t i = 0; objects && i < objects->GetCount(); ++i) {
        fCResourceObject* object = objects->GetAt(i);
        if (object && object->GetID() == id)
            if (T* found = dynamic_cast<T*>(object))
                return found;
    }
    return nullptr;
}

template <typename T>
T* FindPooledResource(int32_t pool, const fCString& name)
{
    CResourcePool* objects = gResources ? gResources->GetResourcePool(pool) : nullptr;
    if (name.GetLength() == 0)
        return nullptr;
    for (int32_t i = 0; objects && i < objects->GetCount(); ++i) {
        fCResourceObject* object = objects->GetAt(i);
        if (object && object->GetName() == name)
            if (T* found = dynamic_cast<T*>(object))
                return found;
    }
    return nullptr;
}

// Images share pool 1; image lists pool 0.
constexpr int32_t kImageResourcePool = 1;
constexpr int32_t kImageListResourcePool = 0;

template <typename Image, typename Key>
Image* FindPooledImage(const Key& key)
{
    return FindPooledResource<Image>(kImageResourcePool, key);
}
