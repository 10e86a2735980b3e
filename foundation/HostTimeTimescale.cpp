/*
 * Converts the platform's timescale to double once and reuses it.
 */
#include "foundation/HostTimeTimescale.h"

#include "platform/core/HostTime.h"

double hostTimeTimescale()
{
    static const double timescale = double(platform::HostTime::Timescale);
    return timescale;
}
