#include "shell/CQLRApp.h"

CQLRApp::CQLRApp()
{
    SetCreatorCode(FourCC("VELM"));
}
