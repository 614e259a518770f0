/*
 * Puts the Brevik form on the shared multi-I/O window, calling finishConstruction() once the
 * widgets exist.
 */
#include "Brevik_MainWindow.h"
#include "ui_Brevik_MainWindow.h"

Brevik_MainWindow::Brevik_MainWindow(TavroPlugin *plugin)
    : MultiIo_MainWindow(plugin, { 4, "Brevik" })
    , ui(new Ui::Brevik_MainWindow)
{
    ui->setupUi(this);
    finishConstruction();
}

Brevik_MainWindow::~Brevik_MainWindow()
{
    delete ui;
}
