#pragma once

#include "VCTRLPluginQueryStateMachine.h"

#include <QTimer>

namespace Halder {

// The start-up read: QUERY, rotation, targets, menu item ids, level value (newer firmware
// only), menu id.
class DerivedStateMachine : public VCTRLPluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

    // A step that got replies but never heard it was complete ends this long after the last one.
    static constexpr int stepTimeoutMs = 6000;
    // Each reply of the running step restarts the step time-out.
    void replyArrived();
    // The plug-in's reply timer ran out: its retry box has the say, not the step time-out.
    void holdStepTimer() { m_stepTimer.stop(); }

public slots:
    void setup() override;
    void enter_screen_rotation();
    void enter_level_value_en();
    void enter_devlist();
    void enter_menuids();
    void enter_md5sum();

private:
    void request(const char *bytes);
    QTimer m_stepTimer;
};

} // namespace Halder
