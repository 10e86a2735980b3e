#pragma once

#include "app/UpdateControlling.h"

#include <memory>

class QMUpdateController;

// The update controller behind the application menu's "Check for Updates".
//
// Threads: main thread only.
class UpdateControllerAdapter final : public UpdateControlling {
public:
    explicit UpdateControllerAdapter(std::shared_ptr<QMUpdateController> controller);
    ~UpdateControllerAdapter() override;
    void checkForUpdate(bool userInitiated) override;

private:
    std::shared_ptr<QMUpdateController> m_controller;
};
