#include "Mirel_BT_MainWindow.h"

#include "ui_Mirel_BT_MainWindow.h"

#include "PanelKit.h"
#include "TavroPlugin.h"

Mirel_BT_MainWindow::Mirel_BT_MainWindow(TavroPlugin *plugin)
    : Mirel::PanelWindow(plugin, Mirel::mirelBt)
    , form(new Ui_Mirel_BT_MainWindow)
{
    form->setupUi(this);
    setupWindow();
}

Mirel_BT_MainWindow::~Mirel_BT_MainWindow()
{
    delete form;
}

// Identify off first; events keep running while "ID 0" leaves.
void Mirel_BT_MainWindow::on_close_pushButton_clicked(bool)
{
    PanelKit::closePanel(this, plugin, ui.identify_checkBox);
}

void Mirel_BT_MainWindow::on_radioButton_bluetooth_off_clicked(bool)
{
    sendSettings();
}

void Mirel_BT_MainWindow::on_radioButton_bluetooth_sink_clicked(bool)
{
    sendSettings();
}

void Mirel_BT_MainWindow::on_radioButton_bluetooth_source_clicked(bool)
{
    sendSettings();
}

void Mirel_BT_MainWindow::on_bluetooth_reset_pushButton_clicked()
{
    confirmAndQueue(QStringLiteral("Warning: About to reset the Bluetooth interface."),
        QStringLiteral("The device will reset the Bluetooth module.  Are you sure?"),
        QByteArrayLiteral("BTRST\r"));
}

void Mirel_BT_MainWindow::on_clear_pairings_pushButton_clicked()
{
    // The shared question; this panel queues the command on the get queue.
    QPointer<TavroPlugin> p(plugin);
    if (PanelKit::askClearPairings() && p)
        p->queueAsciiGet(p->deviceName(), QByteArrayLiteral("CBC\r"));
}

// The button stays hidden; the dialog is never shown.
void Mirel_BT_MainWindow::on_pairing_priority_pushButton_clicked() { }

void Mirel_BT_MainWindow::on_bt_sig_spinBox_valueChanged(int dBm)
{
    showSignal(dBm);
}
