#pragma once

#include <QObject>
#include <QTimer>

class taDevice;

// Puts fresh in the place of the window's query machine (held: null or the running one) and
// starts it. The old machine's links to the window, the request receiver and the reply timer
// are cut before it is deleted, so nothing it sends on its way out reaches them. fresh's get
// requests go to onGet on receiver, its end to onFinished on the window and, when a timer is
// given, the timer's timeouts to timedOut; it then gets the device, is set up and started.
template <class Held, class Machine, class Receiver, class GetSlot, class Window, class FinishedSlot>
void restartQueryMachine(Held &held, Machine *fresh, Receiver *receiver, GetSlot onGet, Window *window,
    FinishedSlot onFinished, QTimer *timer, taDevice *device)
{
    if (QObject *old = held) {
        QObject::disconnect(old, nullptr, window, nullptr);
        QObject::disconnect(old, nullptr, receiver, nullptr);
        if (timer)
            QObject::disconnect(timer, nullptr, old, nullptr);
        delete old;
    }
    held = fresh;
    QObject::connect(fresh, &Machine::sendVelmarAsciiGetRequest, receiver, onGet);
    QObject::connect(fresh, &Machine::sm_finished, window, onFinished);
    if (timer)
        QObject::connect(timer, &QTimer::timeout, fresh, &Machine::timedOut);
    fresh->setDevice(device);
    fresh->setup();
    fresh->start();
}
