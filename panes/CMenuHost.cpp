/*
 * Defines the shared menu host pointer, null before dynamic initializers run.
 */
#include "panes/CMenuHost.h"

constinit CMenuHost* gMenuHost = nullptr;
