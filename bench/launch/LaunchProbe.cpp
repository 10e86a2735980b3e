// The application as its executable runs it, with the tests' camera among the devices.
#include "app/ApplicationMain.h"
#include "tests/support/TestCameraProvider.h"

int main(int argc, char* argv[])
{
    qmotest::TestCameraProvider::registerProvider();
    return applicationMain(argc, argv);
}
