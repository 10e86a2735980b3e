/*
 * Builds a row of tool buttons that acts as one control with tags, targets and actions per
 * segment. A button's list index is its id in the button group, so a user's click reaches
 * segmentClicked() with the segment number; that updates the selection for the tracking mode and
 * calls sendAction(), which prefers the segment's own action and target over the control's.
 * Selection changes made in code pass through setSelected() and send no action.
 * m_cellSelectedSegment remembers the last segment chosen, and outside momentary mode
 * selectedSegment() checks it against the button's state.
 */
#include "foundation/interfacekit/ZQNSSegmentedControl.h"

#include <QHBoxLayout>
#include <QMetaMethod>

ZQNSSegmentedControl::ZQNSSegmentedControl(QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_group, &QButtonGroup::idClicked, this, &ZQNSSegmentedControl::segmentClicked);
}

void ZQNSSegmentedControl::setSegmentCount(int count)
{
    count = qMax(0, count);
    // This must run before the buttons go, while segmentCount() is still the old number: shrinking
    // from 5 to 3 drops the settings of segments 3 and 4, so segments added later do not inherit
    // them.
    for (int segment = count; segment < segmentCount(); ++segment) {
        m_targets.remove(segment);
        m_actions.remove(segment);
        m_tags.remove(segment);
    }
    while (segmentCount() > count) {
        QToolButton* button = m_buttons.takeLast();
        m_group->removeButton(button);
        delete button;
    }
    while (segmentCount() < count) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(false);
        // The id is taken before the button joins the list, so it equals the button's index.
        m_group->addButton(button, segmentCount());
        layout()->addWidget(button);
        m_buttons << button;
    }
    if (m_cellSelectedSegment >= count)
        m_cellSelectedSegment = -1;
    applyTrackingMode();
}

QToolButton* ZQNSSegmentedControl::segmentButton(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_buttons[segment] : nullptr;
}

void ZQNSSegmentedControl::setTrackingMode(TrackingMode mode)
{
    m_trackingMode = mode;
    applyTrackingMode();
}

void ZQNSSegmentedControl::applyTrackingMode()
{
    // An exclusive group would refuse to uncheck its checked button; setSelected() clears the
    // others itself in single-selection mode.
    m_group->setExclusive(false);
    for (QToolButton* button : m_buttons) {
        button->setCheckable(m_trackingMode != TrackingMode::Momentary);
        if (m_trackingMode == TrackingMode::Momentary)
            button->setChecked(false);
    }
}

void ZQNSSegmentedControl::setTarget(QObject* target, int segment)
{
    if (!target)
        m_targets.remove(segment);
    else
        m_targets.insert(segment, target);
}

QObject* ZQNSSegmentedControl::targetForSegment(int segment) const
{
    // Targets are held weakly: one that has been deleted reads as null, and the control's own
    // target steps in.
    const auto found = m_targets.constFind(segment);
    return found != m_targets.constEnd() && *found ? found->data() : m_target.data();
}

void ZQNSSegmentedControl::setAction(const QByteArray& action, int segment)
{
    if (action.isEmpty())
        m_actions.remove(segment);
    else
        m_actions.insert(segment, action);
}

QByteArray ZQNSSegmentedControl::actionForSegment(int segment) const
{
    return m_actions.value(segment, m_action);
}

void ZQNSSegmentedControl::setTag(int tag, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        m_tags.insert(segment, tag);
}

int ZQNSSegmentedControl::tagForSegment(int segment) const
{
    return m_tags.value(segment, 0);
}

bool ZQNSSegmentedControl::selectSegmentWithTag(int tag)
{
    // An untagged segment counts as tag 0, so asking for 0 can pick one. In momentary mode a match
    // cannot be selected and the result is false.
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (tagForSegment(segment) == tag) {
            setSelectedSegment(segment);
            return isSelectedForSegment(segment);
        }
    }
    // Without a match, single-selection mode ends up with nothing selected, while the other modes
    // keep their state.
    if (m_trackingMode == TrackingMode::SelectOne)
        for (int segment = 0; segment < segmentCount(); ++segment)
            setSelected(false, segment);
    return false;
}

int ZQNSSegmentedControl::tagOfSelectedSegment() const
{
    // -1 means no selection, while a selected segment without a tag gives 0.
    const int segment = selectedSegment();
    return segment == -1 ? -1 : tagForSegment(segment);
}

void ZQNSSegmentedControl::setSelected(bool selected, int segment)
{
    QToolButton* button = segmentButton(segment);
    // An out-of-range segment has no button and a momentary one is not checkable; both requests
    // are ignored.
    if (!button || !button->isCheckable())
        return;
    if (selected && m_trackingMode == TrackingMode::SelectOne)
        for (QToolButton* other : m_buttons)
            other->setChecked(false);
    button->setChecked(selected);
    // Switching a segment off leaves this as it is; if it was the remembered one,
    // selectedSegment() sees the unchecked button and answers -1.
    if (selected)
        m_cellSelectedSegment = segment;
}

bool ZQNSSegmentedControl::isSelectedForSegment(int segment) const
{
    const QToolButton* button = segmentButton(segment);
    return button && button->isChecked();
}

int ZQNSSegmentedControl::selectedSegment() const
{
    // Momentary buttons hold no check, so the clicked segment is reported just while its action is
    // being sent.
    if (m_trackingMode == TrackingMode::Momentary)
        return m_sendingClick ? m_cellSelectedSegment : -1;
    return isSelectedForSegment(m_cellSelectedSegment) ? m_cellSelectedSegment : -1;
}

void ZQNSSegmentedControl::setEnabled(bool enabled, int segment)
{
    if (QToolButton* button = segmentButton(segment))
        button->setEnabled(enabled);
}

bool ZQNSSegmentedControl::isEnabledForSegment(int segment) const
{
    const QToolButton* button = segmentButton(segment);
    return button && button->isEnabled();
}

void ZQNSSegmentedControl::setSelectedSegment(int segment)
{
    setSelected(true, segment);
}

void ZQNSSegmentedControl::setMenuIndicatorShown(bool shown, int segment)
{
    if (QToolButton* button = segmentButton(segment))
        button->setPopupMode(shown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

bool ZQNSSegmentedControl::isMenuIndicatorShown(int segment) const
{
    const QToolButton* button = segmentButton(segment);
    return button && button->popupMode() == QToolButton::MenuButtonPopup;
}

void ZQNSSegmentedControl::segmentClicked(int segment)
{
    // The click has already toggled the button. Clicking the selected segment unchecks it, and
    // setSelected() checks it again, so a click cannot leave the control without a selection.
    if (m_trackingMode == TrackingMode::SelectOne)
        setSelected(true, segment);
    else if (m_trackingMode == TrackingMode::SelectAny && isSelectedForSegment(segment))
        m_cellSelectedSegment = segment;
    else if (m_trackingMode == TrackingMode::Momentary)
        m_cellSelectedSegment = segment;
    // The action runs as a direct call inside sendAction(), so a handler that asks for
    // selectedSegment() does so while the flag is up.
    m_sendingClick = true;
    sendAction(m_action, m_target);
    m_sendingClick = false;
}

bool ZQNSSegmentedControl::sendAction(const QByteArray& action, QObject* target)
{
    QByteArray chosenAction = action;
    QObject* chosenTarget = target;
    // In momentary mode the clicked segment is never selected; it still names the action to send.
    const int segment = m_trackingMode == TrackingMode::Momentary ? m_cellSelectedSegment : selectedSegment();
    // Action and target are overridden separately: a segment with just its own action still sends
    // it to the target passed in. With no segment chosen, both arguments stand.
    if (segment != -1) {
        if (const auto found = m_actions.constFind(segment); found != m_actions.constEnd())
            chosenAction = *found;
        if (const auto found = m_targets.constFind(segment); found != m_targets.constEnd() && *found)
            chosenTarget = *found;
    }
    if (!chosenTarget || chosenAction.isEmpty())
        return false;
    const QMetaObject* meta = chosenTarget->metaObject();
    // The action is a bare method name: "refresh" is looked up as refresh(QObject*), which
    // receives this control, then as refresh(). The method must be known to the target's
    // meta-object, as a slot or Q_INVOKABLE is.
    if (meta->indexOfMethod(QMetaObject::normalizedSignature(chosenAction + "(QObject*)")) != -1)
        return QMetaObject::invokeMethod(chosenTarget, chosenAction.constData(), Qt::DirectConnection,
                                         Q_ARG(QObject*, this));
    if (meta->indexOfMethod(chosenAction + "()") != -1)
        return QMetaObject::invokeMethod(chosenTarget, chosenAction.constData(), Qt::DirectConnection);
    qWarning("Segmented control: %s has no action %s", meta->className(), chosenAction.constData());
    return false;
}
