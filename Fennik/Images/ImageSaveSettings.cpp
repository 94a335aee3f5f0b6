/*
 * Defines the global image save settings, initialised statically before dynamic initialisers run.
 */
#include "Fennik/Images/ImageFiles.h"

constinit sImageSaveSettings gImageSaveSettings;
