// Turns system audio on and ends the process with a direct exit call, as a crash handler or a fatal error
// path would; the test that starts it checks that the user's device came back.
#include "recording/systemaudio/SystemAudio.h"

#include <QApplication>
#include <cstdlib>

// It leaves on purpose with everything still running, so what is alive then is no leak.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SystemAudio::shared().startRecordingSystemAudio(
        [](const std::optional<platform::Error>& error) { std::exit(error ? 2 : 0); });
    return application.exec();
}
