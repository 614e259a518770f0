/*
 * Builds the panel from the spec found under its model name; setupUi() must create the widgets
 * before initWidgetLists() runs.
 */
#include "Tamsel_Plus_MainWindow.h"

#include "ui_Tamsel_Plus_MainWindow.h"

Tamsel_Plus_MainWindow::Tamsel_Plus_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Tamsel+")), parent)
    , ui(new Ui_Tamsel_Plus_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Tamsel_Plus_MainWindow::~Tamsel_Plus_MainWindow()
{
    delete ui;
}
