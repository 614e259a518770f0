/*
 * Builds the microphone window for the HarloMkII variant; the form's widgets must exist before
 * finishConstruction runs.
 */
#include "harlo_mkii_MainWindow.h"

#include "ui_harlo_mkii_MainWindow.h"

harlo_mkii_MainWindow::harlo_mkii_MainWindow(TavroPlugin *plugin)
    : MicWindow(plugin, Mic::Variant::HarloMkII)
    , ui(new Ui_harlo_mkii_MainWindow)
{
    ui->setupUi(this);
    finishConstruction();
}

harlo_mkii_MainWindow::~harlo_mkii_MainWindow()
{
    delete ui;
}
