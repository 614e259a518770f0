/*
 * Declares the about box, which holds its form by raw pointer.
 */
#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(QString danteVersion, QWidget *parent);
    ~AboutDialog() override;

private:
    Ui::AboutDialog *ui;
};
