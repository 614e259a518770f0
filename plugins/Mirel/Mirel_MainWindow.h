/*
 * Declares the display unit's window on top of Mirel::PanelWindow; its closeEvent can hold the
 * close back for a while.
 */
#pragma once

#include "MirelWindow.h"

class Ui_Mirel_MainWindow;

// The display unit's window.
class Mirel_MainWindow : public Mirel::PanelWindow
{
    Q_OBJECT

public:
    explicit Mirel_MainWindow(TavroPlugin *plugin);
    ~Mirel_MainWindow() override;

public slots:
    void on_close_pushButton_clicked(bool checked = false);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Owned here: made in the constructor, deleted in the destructor.
    Ui_Mirel_MainWindow *form;
};
