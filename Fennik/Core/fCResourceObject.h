#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"

// The base of objects loaded from resource files by id or by name and kept in the
// application's resource pools: widgets, images, gradients, texts, fonts, image
// lists, sounds, timers and controls.
class fCResourceObject : public fCCmdTarget
{
public:
    fCResourceObject() = default;
    ~fCResourceObject() override = default;

    // A constant of the resource base that no class overrides.
    virtual float GetFloatConstant();

    int32_t GetID() const { return mID; }
    void SetID(int32_t id) { mID = id; }
    // The four-character code of the resource kind ('grad', 'imag', ...); 0 in the base.
    uint32_t GetType() const { return mType; }
    // 1 while a resource pool holds the object; only the pools write it.
    int32_t GetPooled() const { return mPooled; }
    void SetPooled(int32_t pooled) { mPooled = pooled; }
    const fCString& GetName() const { return mName; }
    // 0, or kErrOutOfMemory with the name unchanged.
    error SetName(const fCString& name) { return mName.Assign(name); }

protected:
    int32_t mID = 0;     // 0 until loaded by id or found in a resource file
    uint32_t mType = 0;  // set by the derived class's constructor
    int32_t mPooled = 0; // set and cleared by the resource pools
    fCString mName;
    fCString mSecondName; // kept beside the name; nothing fills it
};
