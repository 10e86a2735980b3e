#pragma once

#include "platform/core/Result.h"

#include <QList>
#include <QtGlobal>
#include <functional>

// The installed encoder's sample rates for an audio format id, as the platform answers them: in
// ascending order, or an error when no encoder answers.
using EncodeSampleRateQuery = std::function<platform::Result<QList<int>>(quint32 formatId)>;

// The platform's query: the installed GStreamer encoder of that format.
EncodeSampleRateQuery platformEncodeSampleRateQuery();

// The sample rates in hertz that the audio popups offer for a format id: fixed for linear PCM and Apple
// Lossless; for the others what the query answers, without the rates that offer no bit rate, or 44100
// and 48000 when the query fails.
QList<int> availableEncodeSampleRates(quint32 formatId, const EncodeSampleRateQuery& query);

// The AAC bit rates in kilobits per second at a sample rate; empty for every other format id.
QList<int> availableEncodeBitRates(quint32 formatId, qint64 sampleRateHz);
