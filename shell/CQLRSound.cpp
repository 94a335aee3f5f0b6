/*
 * Owns the interface sounds and starts one when a message asks for it by its position in the list.
 */
#include "shell/CQLRSound.h"

#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/App/CSound.h"
#include "panes/PaneMessages.h"

CQLRSound::~CQLRSound()
{
    for (int32_t i = 0; i < mSounds.GetCount(); ++i)
        delete mSounds[i];
    mSounds.RemoveAll();
}

error CQLRSound::LoadSounds(fCStream* stream, CResourceIndex* index)
{
    for (int32_t n = 0; n < kInterfaceSoundCount; ++n) {
        CSound* sound = CSound::NewInstance(kInterfaceSoundFirstID + n, stream, index);
        // The array owns a sound only once Add succeeds, so a refused one is deleted here.
        if (mSounds.Add(sound) != kNoErr)
            delete sound;
    }
    return kNoErr;
}

CSound* CQLRSound::GetSound(int32_t index) const
{
    return index >= 0 && index < mSounds.GetCount() ? mSounds[index] : nullptr;
}

error CQLRSound::HandleMessage(MessageID id, void*, int64_t arg, int32_t)
{
    if (id != kMsgPlaySound || !mSoundSwitch)
        return kNoErr;
    // Tested at 64 bits, before narrowing: 4294967296 would otherwise become 0 and play the first
    // sound.
    if (arg < 0 || arg >= mSounds.GetCount())
        return kNoErr;
    if (CSound* sound = mSounds[int32_t(arg)])
        PlaySound(sound, 0);
    return kNoErr;
}
