#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"

class CResourceIndex;
class CSound;
class fCStream;

enum : int32_t
{
    kInterfaceSoundFirstID = 90000, // sound n is resource 90000 + n
    kInterfaceSoundCount = 5,
};

// The interface sounds: resources 90000 to 90004, loaded once, played when the
// interface root passes on kMsgPlaySound with a sound's number while the root's
// sound switch is on. A sound that could not be loaded stays an empty entry, so
// the numbers of the others keep their meaning.
class CQLRSound : public fCCmdTarget
{
public:
    // The switch is the interface root's flag, read at each message (non-zero: on).
    explicit CQLRSound(const int32_t& soundSwitch) : mSoundSwitch(soundSwitch) {}
    // Deletes every sound (each stops its playback first).
    ~CQLRSound() override;

    // Loads the five sounds in order from the stream (null: the application's
    // resource file); entries that fail stay null. 0.
    error LoadSounds(fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    // kMsgPlaySound: starts sound arg without waiting, when the switch is on and the
    // entry exists. 0 for every message.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    int32_t GetSoundCount() const { return mSounds.GetCount(); }
    CSound* GetSound(int32_t index) const;

private:
    const int32_t& mSoundSwitch;
    fCArray<CSound*> mSounds; // owned
};
