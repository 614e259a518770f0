#pragma once

#include <QAtomicPointer>
#include <QObject>

// Qt Core's callbacks around each emit and each slot its emits run at once: Qt's own layout of
// them and its own entries, exported for its test library's signal dumper (QtTest's -vs).
struct QSignalSpyCallbackSet
{
    using BeginCallback = void (*)(QObject *caller, int index, void **argv);
    using EndCallback = void (*)(QObject *caller, int index);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callbacks);
extern QBasicAtomicPointer<QSignalSpyCallbackSet> qt_signal_spy_callback_set;
