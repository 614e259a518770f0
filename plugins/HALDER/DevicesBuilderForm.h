// The "3rd Party Devices List" editor: the targets in a table with a "+" row, and the control
// and asynchronous address of the selected one.
#pragma once

#include <QModelIndex>
#include <QWidget>

class DevicelistBuilderModel;
class QLineEdit;
namespace Halder {
class DevList;
}
namespace Ui {
class DevicesBuilderForm;
}

class DevicesBuilderForm : public QWidget
{
    Q_OBJECT
public:
    DevicesBuilderForm(Halder::DevList *list, QWidget *parent = nullptr);
    ~DevicesBuilderForm() override;

    bool checkIpAddress(QLineEdit *edit);
    bool checkPort(QLineEdit *edit);
    DevicelistBuilderModel *tableModel() const { return model; }
    Ui::DevicesBuilderForm *form() const { return ui; }

signals:
    // The window brings the target tab forward.
    void showTargetsTab();

public slots:
    void onMenuChanged();
    void itemClicked(QModelIndex idx);
    void itemDblClicked(QModelIndex idx);
    void onEditName(QModelIndex idx);
    void onEditNameFinished();
    void on_ctrl_ip_lineEdit_editingFinished();
    void on_ctrl_port_lineEdit_editingFinished();
    void on_async_ip_lineEdit_editingFinished();
    void on_async_port_lineEdit_editingFinished();
    void on_ctrl_udp_radioButton_clicked(bool on);
    void on_ctrl_tcp_radioButton_clicked(bool on);
    void on_dev_type_comboBox_currentIndexChanged(int index);
    void on_remove_pushButton_clicked();

private:
    void invalid(QLineEdit *edit, const QString &text);

    Ui::DevicesBuilderForm *ui;
    DevicelistBuilderModel *model;
    Halder::DevList *devList;
};
