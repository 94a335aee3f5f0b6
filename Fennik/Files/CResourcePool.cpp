/*
 * Holds resource objects in an array that owns them: Add takes an object over and marks it as
 * pooled, and deleting or destroying the pool's contents frees it. DetachAt instead clears the
 * mark and leaves the object to the caller. The mark stops an object from being added twice.
 */
#include "Fennik/Files/CResourcePool.h"

CResourcePool::~CResourcePool()
{
    DeleteAll();
}

error CResourcePool::Add(fCResourceObject* object)
{
    if (!object || object->GetPooled())
        return kErrBadParam;
    error err = mObjects.Add(object);
    if (err)
        return err;
    // Marked only once the array holds it, so after a failure the caller still owns an unmarked
    // object.
    object->SetPooled(1);
    return kNoErr;
}

fCResourceObject* CResourcePool::GetAt(int32_t index) const
{
    return index >= 0 && index < mObjects.count ? mObjects[index] : nullptr;
}

void CResourcePool::DeleteAt(int32_t index)
{
    fCResourceObject* object = GetAt(index);
    if (!object)
        return;
    mObjects.RemoveAt(index);
    delete object;
}

void CResourcePool::DetachAt(int32_t index)
{
    fCResourceObject* object = GetAt(index);
    if (!object)
        return;
    mObjects.RemoveAt(index);
    object->SetPooled(0);
}

fCResourceObject* CResourcePool::FindByID(int32_t id) const
{
    for (fCResourceObject* object : mObjects) {
        if (object->GetID() == id)
            return object;
    }
    return nullptr;
}

fCResourceObject* CResourcePool::FindByName(const fCString& name) const
{
    // Without this an empty name would find the first unnamed object.
    if (name.IsEmpty())
        return nullptr;
    for (fCResourceObject* object : mObjects) {
        if (object->GetName() == name)
            return object;
    }
    return nullptr;
}

void CResourcePool::DeleteAll()
{
    // Taken out of the array first: a destructor may look the pool up.
    while (mObjects.count > 0) {
        fCResourceObject* object = mObjects[mObjects.count - 1];
        mObjects.RemoveAt(mObjects.count - 1);
        delete object;
    }
    mObjects.RemoveAll();
}
