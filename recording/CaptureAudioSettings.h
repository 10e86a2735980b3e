#pragma once

#include <QVariantMap>

// The audio output settings of a capture connection, one per output choice of the session.
QVariantMap standardAudioSettings(); // AAC, 48 kHz, stereo
QVariantMap proResAudioSettings();   // Apple Lossless, 96 kHz, stereo
