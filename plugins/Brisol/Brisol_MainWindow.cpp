/*
 * Puts the Brisol form on the shared adapter window; initWidgetLists() follows setupUi(), which
 * creates the widgets.
 */
#include "Brisol_MainWindow.h"

#include "ui_Brisol_MainWindow.h"

Brisol_MainWindow::Brisol_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Brisol")), parent)
    , ui(new Ui_Brisol_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Brisol_MainWindow::~Brisol_MainWindow()
{
    delete ui;
}
