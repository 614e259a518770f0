/*
 * Builds the panel by laying a generated form over the shared adapter window, using the "Yarvel+"
 * spec.
 */
#include "Yarvel_Plus_MainWindow.h"

#include "ui_Yarvel_Plus_MainWindow.h"

Yarvel_Plus_MainWindow::Yarvel_Plus_MainWindow(QWidget *parent)
    : SimpleIo::AdapterWindow(*SimpleIo::modelSpec(QStringLiteral("Yarvel+")), parent)
    , ui(new Ui_Yarvel_Plus_MainWindow)
{
    ui->setupUi(this);
    // Runs after setupUi(), when the form's widgets exist.
    initWidgetLists();
}

Yarvel_Plus_MainWindow::~Yarvel_Plus_MainWindow()
{
    delete ui;
}
