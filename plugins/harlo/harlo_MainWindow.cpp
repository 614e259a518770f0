/*
 * Builds the microphone window on its own form; setupUi creates the widgets before
 * finishConstruction runs.
 */
#include "harlo_MainWindow.h"

#include "ui_harlo_MainWindow.h"

harlo_MainWindow::harlo_MainWindow(TavroPlugin *plugin)
    : MicWindow(plugin, Mic::Variant::Harlo)
    , ui(new Ui_harlo_MainWindow)
{
    ui->setupUi(this);
    finishConstruction();
}

harlo_MainWindow::~harlo_MainWindow()
{
    delete ui;
}
