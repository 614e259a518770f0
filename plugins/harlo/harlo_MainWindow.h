#pragma once

#include "MicWindow.h"

class Ui_harlo_MainWindow;

// The Harlo window: the microphone window on the Harlo form.
class harlo_MainWindow : public MicWindow
{
    Q_OBJECT

public:
    explicit harlo_MainWindow(TavroPlugin *plugin);
    ~harlo_MainWindow() override;

private:
    Ui_harlo_MainWindow *ui;
};
