/*
 * Takes one permissions object through three states in turn: both media allowed, video denied and
 * video not yet decided. The fakes keep what earlier steps did to them, so the order of the steps
 * matters.
 */
#include "app/session/CapturePermissions.h"
#include "platform/ui/ModalResponse.h"
#include "tests/app/session/SessionTestFakes.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using platform::ModalResponse;
using MediaType = CaptureAuthorization::MediaType;

namespace {

TEST(CapturePermissions, PermissionItemAndItsExplanations)
{
    FakeAuthorization authorization;
    FakeView view;
    QueuedAlerts alerts;
    CapturePermissions permissions({&authorization, &view, &alerts});
    permissions.updatePermissionItem();                  // as the window's first showing does
    EXPECT_FALSE(permissions.permissionItemIsVisible()); // both authorized
    EXPECT_FALSE(view.permissionItem);

    authorization.video = CaptureAuthorization::Status::denied;
    permissions.updatePermissionItem();
    EXPECT_TRUE(view.permissionItem);
    permissions.grantPermission();
    // The explanation waits in the queue, so settings must stay closed until its first button is
    // answered.
    ASSERT_EQ(alerts.sheets.size(), 1u);
    EXPECT_TRUE(alerts.frontMessage().contains("video devices"));
    const QString explanation = alerts.sheets.front().alert.informativeText();
    EXPECT_TRUE(explanation.contains("Settings \u279d Privacy \u279d Camera")) << explanation.toStdString();
    EXPECT_TRUE(explanation.contains("\u201cvideo\u201d group"));
    EXPECT_FALSE(explanation.contains("System Preferences"));
    EXPECT_TRUE(authorization.settingsOpened.isEmpty());
    alerts.answer(ModalResponse::AlertFirstButton);
    EXPECT_EQ(authorization.settingsOpened, QList<MediaType>{MediaType::video});

    authorization.video = CaptureAuthorization::Status::notDetermined;
    permissions.grantPermission();
    // An undecided medium is asked for directly, without a sheet. Audio is already allowed, so
    // there is one request, and the item disappears without the test calling for an update.
    EXPECT_EQ(authorization.requested.size(), 1);
    EXPECT_FALSE(view.permissionItem);
}

} // namespace
