#pragma once

#include "MultiIo_MainWindow.h"

namespace Ui {
class Brevik_MainWindow;
}

// The 4-channel multi-I/O window: the shared window on this build's form.
class Brevik_MainWindow : public multiio::MultiIo_MainWindow
{
    Q_OBJECT
public:
    explicit Brevik_MainWindow(TavroPlugin *plugin);
    ~Brevik_MainWindow() override;

private:
    Ui::Brevik_MainWindow *ui;
};
