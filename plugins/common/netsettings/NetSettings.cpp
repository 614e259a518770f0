#include "NetSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

bool isValidIpText(const QString &text, bool allowZero)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int first = -1;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int value = part.toInt();
        if (value > 255)
            return false;
        if (first < 0)
            first = value;
    }
    return allowZero || first != 0;
}

bool checkIpLineEdit(QLineEdit *field, bool allowZero)
{
    if (!field)
        return false;
    if (allowZero && field->text().isEmpty())
        field->setText(QStringLiteral("0.0.0.0"));
    if (isValidIpText(field->text(), allowZero))
        return true;

    QPointer<QLineEdit> guarded(field);
    QPointer<QWidget> focused(QApplication::focusWidget());
    const bool fieldBlocked = field->blockSignals(true);
    const bool focusBlocked = focused ? focused->blockSignals(true) : false;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid entry"),
        QStringLiteral("Invalid IP address"), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (focused)
        focused->blockSignals(focusBlocked);
    if (guarded) {
        guarded->blockSignals(fieldBlocked);
        guarded->setFocus();
    }
    return false;
}

bool confirmNetworkReboot()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configuration Warning"),
        QStringLiteral("Proceeding with this action will close the plugin and reboot the "
                       "device.\r\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
