#pragma once

#include <QJsonObject>
#include <QString>
#include <QTableWidget>

namespace BtPairingJson {

// The dialog's table, filled from a JSON Bluetooth status: one row per paired source, its MAC
// (with the protect box when the entry has a "keep" flag) and its name.
class BtPriorityTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    // A device keeps at most this many sources; a larger "list_size" is cut to it.
    static constexpr int maxRows = 8;

    explicit BtPriorityTableWidget(QWidget *parent = nullptr);

    void setDevName(QString name) { m_devName = name; }
    QString devName() const { return m_devName; }
    void setBtStatus(QJsonObject status);
    QJsonObject btStatus() const { return m_status; }
    bool isKept(int row) const;

    // The rows a status describes: its "list_size", 0 to maxRows.
    static int rowCountOf(const QJsonObject &status);

signals:
    void priorityChanged();

private:
    QString m_devName;
    QJsonObject m_status;
};

} // namespace BtPairingJson
