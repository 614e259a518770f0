/*
 * Builds the Ruvek panel on the shared adapter window, which gets its model description looked up
 * by name.
 */
#include "Ruvek_MainWindow.h"

#include "ui_Ruvek_MainWindow.h"

Ruvek_MainWindow::Ruvek_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Ruvek")), parent)
    , ui(new Ui_Ruvek_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Ruvek_MainWindow::~Ruvek_MainWindow()
{
    delete ui;
}
