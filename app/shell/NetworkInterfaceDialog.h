#pragma once

#include <QDialog>

namespace Ui {
class NetworkInterfaceDialog;
}

// Lets the user pick the one wired IPv4 interface the program works on, or "None".
class NetworkInterfaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NetworkInterfaceDialog(QWidget *parent = nullptr);
    ~NetworkInterfaceDialog() override;

    void fillInterfaceList();
    int selectedIndex() const { return m_selectedIndex; }
    bool hasNoInterface() const;
    bool containsInterface(int idx) const;
    QString currentInterfaceText() const;
    int entryCount() const;

signals:
    void logData(QString);

public slots:
    void setSelectedIndex(int idx);
    void setSelectedIndexFromCombo(int idx);

private:
    Ui::NetworkInterfaceDialog *ui;
    int m_selectedIndex = -1;
};
