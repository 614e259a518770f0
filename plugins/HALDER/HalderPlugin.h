#pragma once

#include "VelmarSamplePlugin.h"

#include <QPointer>

// The wall controller's plug-in: the host's save-before-close becomes a choice between saving
// the menu structure to a file and sending it to the device.
class HalderPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit HalderPlugin(QWidget *parent = nullptr);

    void setHostWidget(QWidget *host) { m_host = host; }
    QWidget *hostWidget() const { return m_host; }

signals:
    void savetofile();
    void sendtodevice();

public slots:
    void storePreset(int n) override;

private:
    QPointer<QWidget> m_host;
};
