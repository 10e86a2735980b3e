// The engine module's entry point: the one engine of the process, made on the first call.
#include "app/StandardApplicationEngine.h"

extern "C" __attribute__((visibility("default"))) ApplicationEngine* quillmoteApplicationEngine()
{
    static StandardApplicationEngine engine;
    return &engine;
}
