#include "shell/CQLRApp.h"

// The process-wide objects of the framework are constant-initialised and ready
// before this constructor runs; this one is built by the runtime before main and
// destroyed at exit, and whatever its destructor reaches is never destroyed.
CQLRApp gQLRApp;
