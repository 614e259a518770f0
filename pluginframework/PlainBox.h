#pragma once

#include <QMessageBox>
#include <QString>

// The panels' plain message box: no parent and no icon, a title, a text and its buttons.
namespace PlainBox {

enum Placement
{
    CentredOnWindow, // on the active window
    WhereQtPuts
};

// Runs the box modally and returns the button clicked.
int show(const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok,
    Placement placement = CentredOnWindow);

} // namespace PlainBox
