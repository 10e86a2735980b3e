#pragma once

#include <QButtonGroup>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

// A row of segments made of tool buttons, in which each segment may send its own action to its own
// target; a segment without them sends the control's action to the control's target. An action is
// the name of a slot (or invokable) that takes the control as a QObject*, or nothing: "segmentClicked".
// Targets are watched, not owned: a target that is destroyed is forgotten, and its segment falls back to the
// control's target.
//
// Threads: main thread only; actions are sent there, when the user clicks a segment (sendAction()).
class ZQNSSegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class TrackingMode { SelectOne = 0, SelectAny = 1, Momentary = 2 };

    explicit ZQNSSegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return int(m_buttons.size()); }
    // Forgets the targets and actions of segments at or beyond the new count.
    void setSegmentCount(int count);
    QToolButton* segmentButton(int segment) const;

    TrackingMode trackingMode() const { return m_trackingMode; }
    void setTrackingMode(TrackingMode mode);

    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    QByteArray action() const { return m_action; }
    void setAction(const QByteArray& action) { m_action = action; }

    void setTarget(QObject* target, int segment);
    QObject* targetForSegment(int segment) const;
    void setAction(const QByteArray& action, int segment);
    QByteArray actionForSegment(int segment) const;

    void setTag(int tag, int segment);
    int tagForSegment(int segment) const;
    bool selectSegmentWithTag(int tag);
    int tagOfSelectedSegment() const;

    void setSelected(bool selected, int segment);
    bool isSelectedForSegment(int segment) const;
    // The last segment selected, but only while it still is selected; otherwise -1. A momentary
    // control selects nothing: while it sends the action of a click, the clicked segment.
    int selectedSegment() const;
    void setSelectedSegment(int segment);

    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;
    using QWidget::setEnabled;

    void setMenuIndicatorShown(bool shown, int segment);
    bool isMenuIndicatorShown(int segment) const;

    // Sends the selected segment's action to its target (each when it has one), else the given ones.
    bool sendAction(const QByteArray& action, QObject* target);

private:
    void segmentClicked(int segment);
    void applyTrackingMode();

    QList<QToolButton*> m_buttons; // owned as children
    QButtonGroup* m_group = nullptr;
    TrackingMode m_trackingMode = TrackingMode::SelectOne;
    QPointer<QObject> m_target;
    QByteArray m_action;
    QHash<int, QPointer<QObject>> m_targets;
    QHash<int, QByteArray> m_actions;
    QHash<int, int> m_tags;
    int m_cellSelectedSegment = -1;
    bool m_sendingClick = false;
};
