#pragma once

namespace platform {

// Has child() called in the child process of every later fork, on its one
// thread, before fork returns there. The child has none of the parent's other
// threads; a handler lets an object that owns threads know they are gone.
void CallInForkChild(void (*child)());

} // namespace platform
