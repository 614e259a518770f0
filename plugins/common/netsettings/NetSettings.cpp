/*
 * Checks what a user types into address, port and device name fields, and supports switching a
 * port between DHCP and static addressing. Plain text tests make the decision and the line edit
 * checks wrap them: a failed entry opens a modal box, puts the focus back in the field and returns
 * false, so the caller can stop there. Signals stay blocked while such a box is open, because it
 * takes the focus and the field could otherwise emit editingFinished and start the same check
 * again.
 */
#include "NetSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace {

// "Invalid entry" with the text, the field's and the focused object's signals blocked while it
// shows; the field then has the focus back.
void refuseEntry(QLineEdit *field, QObject *focus, const QString &text)
{
    // The box runs a nested event loop in which either object can be deleted; its pointer is then
    // null and the restore below skips it.
    QPointer<QLineEdit> guarded(field);
    QPointer<QObject> focused(focus);
    const bool fieldBlocked = field->blockSignals(true);
    // If field and focus are the same object, this reads true because the line above has just
    // blocked it. Restoring the focus first and the field last therefore ends with the state from
    // before the call.
    const bool focusBlocked = focused ? focused->blockSignals(true) : false;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid entry"), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (focused)
        focused->blockSignals(focusBlocked);
    if (guarded) {
        guarded->blockSignals(fieldBlocked);
        guarded->setFocus();
    }
}

} // namespace

bool isValidIpText(const QString &text, bool allowZero)
{
    // Empty parts are kept, so "1..2.3" fails on its empty second part and "1.2.3.4." fails with
    // five parts.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // -1 means that no part has been read yet; a first part of 0 replaces it and is not
    // overwritten by later parts.
    int first = -1;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        // Tested before toInt, which would also accept a sign or surrounding blanks, as in "+1".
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
    // The field is filled before the test, so the test sees the zeros and accepts them.
    if (allowZero && field->text().isEmpty())
        field->setText(QStringLiteral("0.0.0.0"));
    if (isValidIpText(field->text(), allowZero))
        return true;

    refuseEntry(field, QApplication::focusWidget(), QStringLiteral("Invalid IP address"));
    return false;
}

bool isValidPortText(const QString &text)
{
    bool ok = false;
    // Text that is no number, or one too large for int, leaves ok false.
    const int port = text.toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535;
}

bool checkPortLineEdit(QLineEdit *field)
{
    if (!field)
        return false;
    if (isValidPortText(field->text()))
        return true;
    refuseEntry(field, QApplication::focusObject(), QStringLiteral("Invalid port number"));
    return false;
}

bool checkNameLineEdit(QLineEdit *field)
{
    // A null field passes here, whereas the address and port checks return false for one.
    if (!field || !field->text().contains(QLatin1Char(' ')))
        return true;
    const bool blocked = field->blockSignals(true);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid entry"),
        QStringLiteral("Device names cannot contain spaces"), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Cleared while signals are still blocked, so no textChanged goes out for it.
    field->clear();
    field->setFocus();
    field->blockSignals(blocked);
    return false;
}

void staticPortClicked(QLineEdit *address, QLineEdit *netmask, QLineEdit *gateway, QPushButton *apply,
    const QJsonObject &stored, bool checked, const std::function<void()> &applyPort)
{
    for (QLineEdit *f : { address, netmask, gateway })
        f->setEnabled(checked);
    if (checked)
        return;
    // The zeros are in place before applyPort runs, so a callback that reads the fields gets them.
    for (QLineEdit *f : { address, netmask, gateway })
        f->setText(QStringLiteral("0.0.0.0"));
    // A missing key yields an empty object or string along this chain, so an empty reply does not
    // apply the port.
    if (stored.value(QLatin1String("value")).toObject().value(QLatin1String("ip_mode")).toString()
        == QLatin1String("static"))
        applyPort();
    // Comes last, so the button ends up disabled whatever applyPort did to it.
    apply->setEnabled(false);
}

QJsonObject portNetworkValue(bool isStatic, const QString &address, const QString &netmask, const QString &gateway)
{
    return QJsonObject { { QStringLiteral("ip_mode"), isStatic ? QStringLiteral("static") : QStringLiteral("DHCP") },
        { QStringLiteral("static_ip"), address }, { QStringLiteral("static_netmask"), netmask },
        { QStringLiteral("static_gateway"), gateway } };
}

bool confirmNetworkReboot()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configuration Warning"),
        QStringLiteral("Proceeding with this action will close the plugin and reboot the "
                       "device.\r\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    // Enter and Escape both answer No, so a reboot takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
