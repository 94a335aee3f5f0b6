/*
 * Defines the shared resource pointer, null before any constructor runs.
 */
#include "Fennik/Files/fCResourceServices.h"

fCResourceServices* gResources = nullptr;
