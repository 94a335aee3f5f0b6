/*
 * Hands the callback to pthread_atfork, which runs it after a fork.
 */
#include "platform/ProcessFork.h"

#include <pthread.h>

namespace platform {

void CallInForkChild(void (*child)())
{
    pthread_atfork(nullptr, nullptr, child);
}

} // namespace platform
