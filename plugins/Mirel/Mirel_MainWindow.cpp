#include "Mirel_MainWindow.h"

#include "ui_Mirel_MainWindow.h"

#include <QCloseEvent>

#include "PanelKit.h"
#include "TavroPlugin.h"

Mirel_MainWindow::Mirel_MainWindow(TavroPlugin *plugin)
    : Mirel::PanelWindow(plugin, Mirel::mirel)
    , form(new Ui_Mirel_MainWindow)
{
    form->setupUi(this);
    setupWindow();
}

Mirel_MainWindow::~Mirel_MainWindow()
{
    delete form;
}

void Mirel_MainWindow::on_close_pushButton_clicked(bool)
{
    emit plugin->pluginRequestClose();
}

// Identify is switched off before the window goes: events run until the device's "ACK ID"
// clears the box, for one reply time at most, so a silent device cannot hold the close.
void Mirel_MainWindow::closeEvent(QCloseEvent *event)
{
    if (ui.identify_checkBox->isChecked() && plugin) {
        emit plugin->logData(QStringLiteral("trying to unset the Identify..."));
        on_identify_checkBox_clicked(false);
        const int limitMs = qMax(0, plugin->asciiTimeout());
        if (!PanelKit::keepEventsUntil(this, nullptr,
                [&](qint64 t) { return !ui.identify_checkBox->isChecked() || t >= limitMs; }))
            return;
    }
    Mirel::PanelWindow::closeEvent(event);
}
