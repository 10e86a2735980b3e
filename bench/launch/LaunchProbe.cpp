// The application as its executable runs it, with the tests' camera among the devices. The camera is
// registered when the application first starts GStreamer, not before: that start is part of its launch.
#include "app/ApplicationMain.h"
#include "app/LaunchSteps.h"
#include "platform/media/MediaFramework.h"
#include "tests/support/TestCameraProvider.h"

int main(int argc, char* argv[])
{
    LaunchSteps::reached("probe main");
    platform::MediaFramework::whenInitialized([] { qmotest::TestCameraProvider::registerProvider(); });
    return applicationMain(argc, argv);
}
