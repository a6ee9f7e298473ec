#include "Vesperine.h"

namespace
{
// Every Subsystem bit and the untested 0x01.
constexpr int kAllSubsystems = 0x3F;
}

int main(int, char**)
{
    Vesperine app;
    int exitCode = 0;
    if (app.Init(kAllSubsystems) == 0)
        app.Run();
    else
        exitCode = 1;
    app.Shutdown();
    return exitCode;
}
