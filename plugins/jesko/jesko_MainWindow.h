#pragma once

#include "MicWindow.h"

class Ui_jesko_MainWindow;

// The Jesko window: the microphone window on the Jesko form.
class jesko_MainWindow : public MicWindow
{
    Q_OBJECT

public:
    explicit jesko_MainWindow(TavroPlugin *plugin);
    ~jesko_MainWindow() override;

private:
    Ui_jesko_MainWindow *ui;
};
