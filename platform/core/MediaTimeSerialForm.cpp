/*
 * Writes a time as a JSON array of value, timescale, flags and epoch, and a range as an array of
 * its start and duration, and reads both back by position. Writers and readers share that order,
 * so it must change in both at once. Decoding stops at the first element that fails and returns
 * its error; it does not judge whether the result is a valid time or range.
 */
#include "platform/core/MediaTimeSerialForm.h"

#include "platform/core/Format.h"

#include <limits>

namespace platform {

namespace {

Result<qint64> integerElement(const JsonDecoder& array, qsizetype index)
{
    const Result<JsonDecoder> element = array.element(index);
    if (!element)
        return element.error();
    return element->value<qint64>();
}

Result<quint32> flagsElement(const JsonDecoder& array, qsizetype index)
{
    const Result<JsonDecoder> element = array.element(index);
    if (!element)
        return element.error();
    const Result<qint64> flags = element->value<qint64>();
    if (!flags)
        return flags.error();
    // Read as 64 bits first, so that -1 or 4294967296 gives an error naming the place instead of
    // wrapping to another set of flags.
    if (*flags < 0 || *flags > std::numeric_limits<quint32>::max())
        return element->dataCorruptedError(
            format(QStringLiteral("The flags at %@ do not fit in a 32-bit unsigned integer."),
                   element->codingPath()));
    return static_cast<quint32>(*flags);
}

} // namespace

nlohmann::ordered_json mediaTimeJson(const MediaTime& time)
{
    // 900/600 is written as [900,600,1,0], where 1 is the Valid flag.
    return nlohmann::ordered_json::array({time.value, time.timescale, time.flags, time.epoch});
}

Result<MediaTime> decodeMediaTime(const JsonDecoder& decoder)
{
    const Result<qint64> value = integerElement(decoder, 0);
    if (!value)
        return value.error();
    const Result<JsonDecoder> timescaleElement = decoder.element(1);
    if (!timescaleElement)
        return timescaleElement.error();
    const Result<int> timescale = timescaleElement->value<int>();
    if (!timescale)
        return timescale.error();
    const Result<quint32> flags = flagsElement(decoder, 2);
    if (!flags)
        return flags.error();
    const Result<qint64> epoch = integerElement(decoder, 3);
    if (!epoch)
        return epoch.error();
    // Filled field by field because the constructor derives the flags from the timescale:
    // [0,0,5,0] is positive infinity, but the constructor would make an invalid time of its
    // timescale 0.
    MediaTime time;
    time.value = *value;
    time.timescale = *timescale;
    time.flags = *flags;
    time.epoch = *epoch;
    return time;
}

nlohmann::ordered_json mediaTimeRangeJson(const MediaTimeRange& range)
{
    return nlohmann::ordered_json::array({mediaTimeJson(range.start), mediaTimeJson(range.duration)});
}

Result<MediaTimeRange> decodeMediaTimeRange(const JsonDecoder& decoder)
{
    const Result<JsonDecoder> startElement = decoder.element(0);
    if (!startElement)
        return startElement.error();
    const Result<MediaTime> start = decodeMediaTime(*startElement);
    if (!start)
        return start.error();
    const Result<JsonDecoder> durationElement = decoder.element(1);
    if (!durationElement)
        return durationElement.error();
    const Result<MediaTime> duration = decodeMediaTime(*durationElement);
    if (!duration)
        return duration.error();
    // A negative duration gets through here; the range's isValid() tells.
    return MediaTimeRange{*start, *duration};
}

} // namespace platform
