/*
 * Builds a panel on MultiIo_MainWindow from its own form, calling finishConstruction once setupUi
 * has created the widgets.
 */
#include "Pontar_MainWindow.h"
#include "ui_Pontar_MainWindow.h"

Pontar_MainWindow::Pontar_MainWindow(TavroPlugin *plugin)
    : MultiIo_MainWindow(plugin, { 8, "Pontar" })
    , ui(new Ui::Pontar_MainWindow)
{
    ui->setupUi(this);
    finishConstruction();
}

Pontar_MainWindow::~Pontar_MainWindow()
{
    delete ui;
}
