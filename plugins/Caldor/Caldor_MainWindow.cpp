/*
 * Picks the "Caldor" spec by name for the shared adapter window, then creates the widgets before
 * initWidgetLists().
 */
#include "Caldor_MainWindow.h"

#include "ui_Caldor_MainWindow.h"

Caldor_MainWindow::Caldor_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Caldor")), parent)
    , ui(new Ui_Caldor_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Caldor_MainWindow::~Caldor_MainWindow()
{
    delete ui;
}
