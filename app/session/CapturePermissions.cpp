/*
 * Keeps the view's permission item in step with the camera and microphone status, and leads the
 * user through granting access. grantPermission() handles each kind of device separately: an
 * undecided one is requested, a refused one gets an explanation sheet followed by the privacy
 * settings. Callbacks hold a QPointer, because they can arrive after this object is gone.
 */
#include "app/session/CapturePermissions.h"

#include "app/session/SessionWindowView.h"
#include "platform/core/Localization.h"
#include "platform/ui/AlertPresenter.h"

#include <QPointer>

using namespace platform;

namespace {

// The untranslated texts, which explanationAlert() passes through localized(). They point to
// string literals, so the struct can be returned by value without owning anything.
struct PermissionTexts {
    const char* message;
    const char* information;
};

PermissionTexts permissionTexts(CaptureAuthorization::MediaType type)
{
    if (type == CaptureAuthorization::MediaType::video)
        return {"You must give Quillmote Orvanta permission to record from video devices before starting "
                "the recording.",
                "Allow Quillmote Orvanta to record from video devices by turning on camera access in your "
                "desktop\u2019s Settings \u279d Privacy \u279d Camera, and by making your user a member of "
                "the \u201cvideo\u201d group (then log out and log in again), or turn off video device "
                "recording."};
    return {"You must give Quillmote Orvanta permission to record from audio devices before starting the "
            "recording.",
            "Allow Quillmote Orvanta to record from audio devices by turning on microphone access in your "
            "desktop\u2019s Settings \u279d Privacy \u279d Microphone, and by making your user a member of "
            "the \u201caudio\u201d group (then log out and log in again), or turn off audio device "
            "recording."};
}

bool mustShowPermission(CaptureAuthorization::Status status)
{
    // An undecided status does not count, because access can still be requested without a trip to
    // the settings.
    return status == CaptureAuthorization::Status::restricted ||
           status == CaptureAuthorization::Status::denied;
}

// How to grant access to one kind of device.
Alert explanationAlert(CaptureAuthorization::MediaType type)
{
    const PermissionTexts texts = permissionTexts(type);
    Alert alert;
    alert.setMessageText(localized(texts.message));
    alert.setInformativeText(localized(texts.information));
    alert.addButton(localized("OK"));
    return alert;
}

} // namespace

CapturePermissions::CapturePermissions(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m(dependencies)
{}

void CapturePermissions::updatePermissionItem()
{
    // One refused kind is enough to show the item, even if the other is authorized.
    const bool show = mustShowPermission(m.authorization->authorizationStatus(MediaType::audio)) ||
                      mustShowPermission(m.authorization->authorizationStatus(MediaType::video));
    // The view is told only of a change, so repeated calls with the same status cost it nothing.
    if (show == m_permissionItemIsVisible)
        return;
    m_permissionItemIsVisible = show;
    m.view->showPermissionItem(show);
}

void CapturePermissions::grantPermission()
{
    // The two requests do not wait for each other: if both kinds are refused, two sheets are asked
    // for, the video one first.
    requestPermission(MediaType::video);
    requestPermission(MediaType::audio);
}

void CapturePermissions::requestPermission(MediaType type)
{
    using S = CaptureAuthorization::Status;
    switch (m.authorization->authorizationStatus(type)) {
    case S::notDetermined:
        // The answer itself is ignored; updatePermissionItem() reads the status of both kinds
        // again.
        m.authorization->requestAccess(type, [self = QPointer(this)](bool) {
            if (self)
                self->updatePermissionItem();
        });
        return;
    case S::restricted:
    case S::denied:
        // The sheet has a single button, so its result is not looked at and closing it goes on to
        // the settings for the same kind of device.
        m.alerts->beginSheetModal(explanationAlert(type), m.view->sheetWindow(),
                                  [self = QPointer(this), type](int) {
                                      if (self)
                                          self->m.authorization->openPrivacySettings(type);
                                  });
        return;
    case S::authorized:
        return;
    }
}
