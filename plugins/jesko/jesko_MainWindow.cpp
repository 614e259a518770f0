/*
 * Builds the microphone window for the Jesko variant, creating the form's widgets before
 * finishConstruction.
 */
#include "jesko_MainWindow.h"

#include "ui_jesko_MainWindow.h"

jesko_MainWindow::jesko_MainWindow(TavroPlugin *plugin)
    : MicWindow(plugin, Mic::Variant::Jesko)
    , ui(new Ui_jesko_MainWindow)
{
    ui->setupUi(this);
    finishConstruction();
}

jesko_MainWindow::~jesko_MainWindow()
{
    delete ui;
}
