#pragma once

namespace platform {

// The return codes a sheet, panel or alert ends with.
struct ModalResponse {
    static constexpr int Cancel = 0;
    static constexpr int OK = 1;
    // An alert's buttons, in the order they were added.
    static constexpr int AlertFirstButton = 1000;
    static constexpr int AlertSecondButton = 1001;
    static constexpr int AlertThirdButton = 1002;
};

} // namespace platform
