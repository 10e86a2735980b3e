/*
 * Works out which sample rates and bit rates the audio popups can offer for a format. Sample rates
 * come from a fixed list or from the query passed in, which is then sorted and, for AAC, filtered
 * through availableEncodeBitRates(). A rate missing from that bit-rate table therefore also
 * disappears from the sample-rate list.
 */
#include "export/panels/AvailableEncodeRates.h"

#include "export/panels/ExportPanelsLogging.h"
#include "platform/media/AudioEncoderSampleRates.h"
#include "platform/media/MediaSettingsKeys.h"

#include <algorithm>

namespace {

bool isAacFamily(quint32 formatId)
{
    using platform::fourCharCode;
    return formatId == fourCharCode("aac ") || formatId == fourCharCode("aach") ||
           formatId == fourCharCode("aacl") || formatId == fourCharCode("aace") ||
           formatId == fourCharCode("aacp");
}

} // namespace

EncodeSampleRateQuery platformEncodeSampleRateQuery()
{
    return [](quint32 formatId) { return platform::AudioEncoderSampleRates::forFormat(formatId); };
}

QList<int> availableEncodeSampleRates(quint32 formatId, const EncodeSampleRateQuery& query)
{
    // These two formats never reach the query, so their list does not depend on an installed
    // encoder.
    if (formatId == platform::AudioFormatLinearPCM || formatId == platform::AudioFormatLossless)
        return {44100, 48000, 96000, 192000};
    // Calling an empty std::function would throw; an empty query becomes an error instead and
    // takes the fallback below.
    const platform::Result<QList<int>> answered =
        query ? query(formatId) : platform::Result<QList<int>>(platform::Error("ExportPanels", 1));
    if (!answered) {
        qCWarning(lcExportPanels) << "No encoder sample rates for format" << Qt::hex << formatId << ":"
                                  << answered.error().localizedDescription();
        return {44100, 48000};
    }
    QList<int> rates = *answered;
    std::sort(rates.begin(), rates.end());
    // An AAC rate such as 7350 has no bit rate in the table and is dropped, while 8000 stays.
    if (isAacFamily(formatId))
        rates.erase(std::remove_if(
                        rates.begin(), rates.end(),
                        [formatId](int rate) { return availableEncodeBitRates(formatId, rate).isEmpty(); }),
                    rates.end());
    return rates;
}

// Each step covers the rates from its threshold up to the next: 22050 gives 64, 96 and 128.
// Exactly 8000 gives 32 alone, and 11025 gives 32 and 64.
QList<int> availableEncodeBitRates(quint32 formatId, qint64 sampleRateHz)
{
    if (!isAacFamily(formatId))
        return {};
    if (sampleRateHz >= 44100)
        return {64, 96, 128, 192, 320};
    if (sampleRateHz >= 32000)
        return {64, 96, 128, 192};
    if (sampleRateHz >= 16000)
        return {64, 96, 128};
    if (sampleRateHz >= 8001)
        return {32, 64};
    if (sampleRateHz == 8000)
        return {32};
    return {};
}
