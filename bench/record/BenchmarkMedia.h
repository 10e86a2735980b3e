#pragma once

#include "platform/media/CaptureDeviceInput.h"

#include <QVariantMap>
#include <memory>

// The media both pipelines of the recording benchmark record: one live 1080p30 camera in the test
// cameras' format and live 48 kHz microphones, encoded with the standard settings.
namespace recordbench {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int FrameRate = 30;
// Pixels per frame the picture-quality pass scrolls its colour bars by.
constexpr int MovingSpeed = 8;
constexpr int Microphones = 3;
constexpr int AudioRate = 48000;
constexpr int AudioChannels = 2;
// Ten-millisecond buffers, as a sound server delivers them.
constexpr int SamplesPerBuffer = 480;

std::shared_ptr<platform::CaptureDeviceInput> createCamera();
std::shared_ptr<platform::CaptureDeviceInput> createMicrophone(int index);

QVariantMap standardVideoSettings();
QVariantMap standardAudioSettings();

} // namespace recordbench
