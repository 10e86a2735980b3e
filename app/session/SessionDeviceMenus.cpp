/*
 * Builds the three device menus as lists of plain entries and turns what is chosen in them into
 * configuration changes. An entry carries an action name, a represented object and a tag, from
 * which the handlers below get their arguments. The handlers edit a copy of the configuration and
 * give it back: choices through changeConfiguration(), slider movements through
 * changeInputVolumes(). Without a configuration neither changes anything.
 */
#include "app/session/SessionDeviceMenus.h"

#include "app/session/SessionWindowView.h"
#include "app/systemaudio/SystemAudioOffer.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ModalResponse.h"
#include "recording/SessionControlling.h"

#include <QPointer>
#include <algorithm>

using namespace platform;
using MenuEntry = SessionDeviceMenus::MenuEntry;

namespace {

MenuEntry header(const QString& title)
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::header;
    entry.title = title;
    return entry;
}

MenuEntry separator()
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::separator;
    return entry;
}

MenuEntry item(const QString& title, const QString& action, const QVariant& object, bool checked)
{
    MenuEntry entry;
    entry.title = title;
    entry.action = action;
    entry.representedObject = object;
    entry.checked = checked;
    return entry;
}

// The tag tells changedMicGain() which microphone a slider belongs to; the system gain needs none
// and passes 0.
MenuEntry slider(const QString& action, float value, int tag)
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::slider;
    entry.action = action;
    entry.sliderValue = value;
    entry.tag = tag;
    return entry;
}

} // namespace

SessionDeviceMenus::SessionDeviceMenus(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m(std::move(dependencies))
{}

QList<MenuEntry> SessionDeviceMenus::systemAudioMenu() const
{
    const auto& configuration = m.session->configuration();
    const bool on = configuration && configuration->systemAudio;
    QList<MenuEntry> menu{
        header(QStringLiteral("System Audio")), separator(),
        item(QStringLiteral("Record System Audio"), QStringLiteral("selectedSystemAudio:"), {}, on)};
    // A true `on` proves that there is a configuration, which the dereference relies on. While
    // system audio is off the menu has no slider.
    if (on)
        menu.append(slider(QStringLiteral("changedSystemGain:"), configuration->systemAudioInputGain, 0));
    return menu;
}

QList<MenuEntry> SessionDeviceMenus::microphonesMenu(const QList<CaptureDeviceItem>& devices) const
{
    const auto& configuration = m.session->configuration();
    QList<MenuEntry> menu{header(QStringLiteral("Microphones")), separator()};
    for (const CaptureDeviceItem& device : devices) {
        // The loopback device belongs to system audio; listed here, it could be picked as a
        // microphone.
        if (device.uniqueID == QuillmoteIdentifiers::LoopbackDeviceUID)
            continue;
        // The index is the device's place among the recorded microphones, -1 when it is not one.
        // It sets the mark and becomes the slider's tag: with configurations for A and B, device B
        // gets index 1, a mark and a slider with tag 1, whose movements reach changedMicGain(1,
        // value).
        qsizetype index = -1;
        if (configuration) {
            const auto& configs = configuration->audioDeviceConfigs;
            for (qsizetype i = 0; i < configs.size() && index < 0; ++i)
                if (configs[i].deviceUID == device.uniqueID)
                    index = i;
        }
        menu.append(
            item(device.localizedName, QStringLiteral("selectedMicrophone:"), device.uniqueID, index >= 0));
        // An index of 0 or more is found only with a configuration present, so no further check is
        // needed before the dereference.
        if (index >= 0)
            menu.append(slider(QStringLiteral("changedMicGain:"),
                               configuration->audioDeviceConfigs[index].volume, int(index)));
    }
    return menu;
}

QList<MenuEntry> SessionDeviceMenus::camerasMenu(const QList<CaptureDeviceItem>& devices) const
{
    const auto& configuration = m.session->configuration();
    QList<MenuEntry> menu{header(QStringLiteral("Cameras")), separator()};
    for (const CaptureDeviceItem& device : devices) {
        // An empty cameraDeviceUID equals no ID, so with no camera chosen no entry is marked.
        const bool marked = configuration && configuration->cameraDeviceUID == device.uniqueID;
        menu.append(item(device.localizedName, QStringLiteral("selectedCamera:"), device.uniqueID, marked));
    }
    return menu;
}

void SessionDeviceMenus::changeConfiguration(const std::function<void(SessionConfiguration&)>& change)
{
    // A copy, not a reference: the session's own value stays as it was until setConfiguration()
    // receives the finished change.
    auto configuration = m.session->configuration();
    if (!configuration)
        return;
    change(*configuration);
    m.session->setConfiguration(std::move(configuration));
}

void SessionDeviceMenus::changeInputVolumes(const std::function<void(SessionConfiguration&)>& change)
{
    auto configuration = m.session->configuration();
    if (!configuration)
        return;
    change(*configuration);
    m.session->setInputVolumes(*configuration);
    // Told after the session has been given the new volumes, so a listener does not act ahead of
    // them.
    if (m.volumesDidChange)
        m.volumesDidChange();
}

void SessionDeviceMenus::selectedSystemAudio()
{
    const auto& configuration = m.session->configuration();
    const bool on = configuration && configuration->systemAudio;
    // Just the step from off to on needs the device; turning off works without it. With no
    // loopback object the check is skipped and the setting is switched directly.
    if (!on && m.loopback && !m.loopback->isDevicePresent()) {
        // The answer can arrive after this object is gone; the QPointer is null by then and the
        // answer is ignored. The configuration stays unchanged on this path, even when the
        // installer is launched, so system audio has to be chosen again afterwards.
        m.alerts->beginSheetModal(m.loopback->makeInstallAlert(), m.view->sheetWindow(),
                                  [self = QPointer(this)](int answer) {
                                      if (self && answer == ModalResponse::AlertFirstButton)
                                          self->m.loopback->launchInstaller();
                                  });
        return;
    }
    changeConfiguration([](SessionConfiguration& c) { c.systemAudio = !c.systemAudio; });
}

void SessionDeviceMenus::selectedMicrophone(const QVariant& representedObject)
{
    // An entry made without a represented object carries an invalid QVariant, which is turned away
    // here instead of becoming an empty device ID.
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const QString uid = representedObject.toString();
    changeConfiguration([&](SessionConfiguration& c) {
        // Looked up before the list is cleared, or the choice could not switch off. With A
        // recorded, choosing A leaves the list empty and choosing B leaves B alone at 1.0; a
        // volume set for A earlier is not kept.
        const bool listed = std::any_of(c.audioDeviceConfigs.begin(), c.audioDeviceConfigs.end(),
                                        [&](const auto& config) { return config.deviceUID == uid; });
        c.audioDeviceConfigs.clear();
        if (!listed)
            c.audioDeviceConfigs.append({uid, 1.0f});
    });
}

void SessionDeviceMenus::selectedCamera(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const QString uid = representedObject.toString();
    changeConfiguration([&](SessionConfiguration& c) {
        // Choosing the marked camera again turns the camera off, as with microphones.
        if (c.cameraDeviceUID == uid)
            c.cameraDeviceUID.reset();
        else
            c.cameraDeviceUID = uid;
    });
}

void SessionDeviceMenus::changedSystemGain(float value)
{
    changeInputVolumes([&](SessionConfiguration& c) { c.systemAudioInputGain = value; });
}

void SessionDeviceMenus::changedMicGain(int tag, float value)
{
    const auto& configuration = m.session->configuration();
    // The tag was an index when the menu was filled, and the list may have become shorter since; a
    // tag outside 0 to size - 1 is ignored.
    if (!configuration || tag < 0 || tag >= configuration->audioDeviceConfigs.size())
        return;
    changeInputVolumes([&](SessionConfiguration& c) { c.audioDeviceConfigs[tag].volume = value; });
}
