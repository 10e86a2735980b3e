#pragma once

#include <vector>

namespace platform {

// The screens of the running GUI application, in Qt's order.
class ScreenList {
public:
    struct Screen {
        int width = 0;  // device-independent pixels
        int height = 0; // device-independent pixels
        double scaleFactor = 1.0;
    };

    // Empty without a GUI application. Any thread may call it: off the GUI thread it asks the GUI
    // thread and waits for the answer, so it must not be called from a thread that the GUI thread waits on.
    static std::vector<Screen> screens();
};

} // namespace platform
