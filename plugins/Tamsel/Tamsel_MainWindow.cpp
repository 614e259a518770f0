/*
 * Looks up the model spec by name, which must exist because the result is dereferenced, then
 * builds the form.
 */
#include "Tamsel_MainWindow.h"

#include "ui_Tamsel_MainWindow.h"

Tamsel_MainWindow::Tamsel_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Tamsel")), parent)
    , ui(new Ui_Tamsel_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Tamsel_MainWindow::~Tamsel_MainWindow()
{
    delete ui;
}
