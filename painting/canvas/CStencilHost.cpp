/*
 * Defines the stencil host pointer, null before any constructor runs.
 */
#include "painting/canvas/CStencilHost.h"

constinit CStencilHost* gStencilHost = nullptr;
