#include "shell/CQLRApp.h"

// The program's entry: the application object (gQLRApp) exists already; the platform
// application, the event loop and the heartbeat are made here.
int main(int argc, char** argv)
{
    return CAppMac::Main(&gQLRApp, argc, argv);
}
