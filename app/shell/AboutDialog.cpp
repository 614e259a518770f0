/*
 * Fills in the about box while it is constructed, from fixed product texts, the Dante version
 * passed in and the Qt version.
 */
#include "AboutDialog.h"

#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QString danteVersion, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialog)
{
    // Creates the line edits, so it must run before any text is set.
    ui->setupUi(this);
    ui->company_lineEdit->setText("VelmarDude");
    ui->app_lineEdit->setText("Tavro Control Panel");
    ui->version_lineEdit->setText("4.0.0.0");
    ui->dante_version_lineEdit->setText(danteVersion);
    // The Qt version the program is really built with.
    ui->qt_version_lineEdit->setText(QT_VERSION_STR);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}
