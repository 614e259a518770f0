/*
 * Puts a generated form on the shared adapter window, set up from the "Yarvel" spec.
 */
#include "Yarvel_MainWindow.h"

#include "ui_Yarvel_MainWindow.h"

Yarvel_MainWindow::Yarvel_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Yarvel")), parent)
    , ui(new Ui_Yarvel_MainWindow)
{
    ui->setupUi(this);
    // Needs the widgets that setupUi() creates.
    initWidgetLists();
}

Yarvel_MainWindow::~Yarvel_MainWindow()
{
    delete ui;
}
