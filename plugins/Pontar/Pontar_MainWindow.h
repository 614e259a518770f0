#pragma once

#include "MultiIo_MainWindow.h"

namespace Ui {
class Pontar_MainWindow;
}

// The 8-channel multi-I/O window: the shared window on this build's form.
class Pontar_MainWindow : public multiio::MultiIo_MainWindow
{
    Q_OBJECT
public:
    explicit Pontar_MainWindow(TavroPlugin *plugin);
    ~Pontar_MainWindow() override;

private:
    Ui::Pontar_MainWindow *ui;
};
