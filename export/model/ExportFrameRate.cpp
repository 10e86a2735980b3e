/*
 * Looks up a rate's frame duration, such as 1001/24000 for fps2398; an entry without a positive
 * timescale yields the source's duration.
 */
#include "export/model/ExportFrameRate.h"

platform::MediaTime frameDuration(ExportFrameRate rate, const platform::MediaTime& sourceFrameDuration)
{
    for (const ExportFrameRateCase& entry : RawValues<ExportFrameRate>::table)
        if (entry.choice == rate && entry.durationTimescale > 0)
            return {entry.durationValue, entry.durationTimescale};
    return sourceFrameDuration;
}
