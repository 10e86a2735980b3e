/*
 * Finds out which sample rates an encoder accepts by reading the pad templates of its factory,
 * without creating the element. The format id picks the factory, and the rates in its sink
 * templates are collected, sorted and stripped of duplicates. An encoder that names only ranges,
 * or no rates, gives a successful but empty list.
 */
#include "platform/media/AudioEncoderSampleRates.h"

#include "platform/media/GstRef.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MediaSettingsKeys.h"

#include <algorithm>

namespace platform {

namespace {

// The element that encodes each format, as the movie writer and the export session build it.
const char* encoderFactory(quint32 formatId)
{
    if (formatId == AudioFormatMPEG4AAC)
        return "avenc_aac";
    if (formatId == AudioFormatLossless)
        return "avenc_alac";
    return nullptr;
}

void addRates(const GValue* rate, QList<int>& rates)
{
    if (G_VALUE_HOLDS_INT(rate)) {
        rates << g_value_get_int(rate);
    } else if (GST_VALUE_HOLDS_LIST(rate)) {
        // List entries go through the same function, so a range inside a list is passed over too.
        for (guint index = 0; index < gst_value_list_get_size(rate); ++index)
            addRates(gst_value_list_get_value(rate, index), rates);
    }
    // A range of rates names no rate of its own.
}

} // namespace

Result<QList<int>> AudioEncoderSampleRates::forFormat(quint32 formatId)
{
    const char* factoryName = encoderFactory(formatId);
    if (!factoryName)
        return MediaErrors::encoderNotAvailable(QString::number(formatId, 16));
    // The plugin registry can be searched only after GStreamer has been initialized.
    MediaFramework::initialize();
    const auto factory = Ref<GstElementFactory>::adopt(gst_element_factory_find(factoryName));
    if (!factory) {
        qCWarning(lcMedia) << "No sample rates for the encoder" << factoryName << ": it is not installed";
        return MediaErrors::encoderNotAvailable(QString::fromLatin1(factoryName));
    }
    QList<int> rates;
    // The list belongs to the factory, so it is not freed here and the factory reference must
    // outlive the loop.
    for (const GList* item = gst_element_factory_get_static_pad_templates(factory.get()); item;
         item = item->next) {
        auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
        if (pad->direction != GST_PAD_SINK)
            continue;
        const CapsRef caps = CapsRef::adopt(gst_static_pad_template_get_caps(pad));
        for (guint index = 0; caps && index < gst_caps_get_size(caps.get()); ++index)
            if (const GValue* rate =
                    gst_structure_get_value(gst_caps_get_structure(caps.get(), index), "rate"))
                addRates(rate, rates);
    }
    std::sort(rates.begin(), rates.end());
    // unique() drops only neighbouring duplicates, hence the sort before it: 48000, 44100, 48000
    // becomes 44100, 48000.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

} // namespace platform
