/*
 * Builds the Lunet window on the shared adapter window, which is given the model entry named
 * "Lunet".
 */
#include "Lunet_MainWindow.h"

#include "ui_Lunet_MainWindow.h"

// The lookup result is dereferenced at once, so an entry of that name must exist. The widgets must
// be created by setupUi before initWidgetLists runs.
Lunet_MainWindow::Lunet_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Lunet")), parent)
    , ui(new Ui_Lunet_MainWindow)
{
    ui->setupUi(this);
    initWidgetLists();
}

Lunet_MainWindow::~Lunet_MainWindow()
{
    delete ui;
}
