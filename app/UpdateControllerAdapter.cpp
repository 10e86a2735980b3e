/*
 * Forwards the update check unchanged to the shared controller, which must not be null because it
 * is called without a test.
 */
#include "app/UpdateControllerAdapter.h"

#include "app/update/QMUpdateController.h"

UpdateControllerAdapter::UpdateControllerAdapter(std::shared_ptr<QMUpdateController> controller)
    : m_controller(std::move(controller))
{}

UpdateControllerAdapter::~UpdateControllerAdapter() = default;

void UpdateControllerAdapter::checkForUpdate(bool userInitiated)
{
    m_controller->checkForUpdate(userInitiated);
}
