#include "Fennik/Network/CResolver.h"

constinit fCStaticObject<CResolver> gResolver;
