/*
 * Ties the wall controller's device traffic to the widgets of its page and serves as host for the
 * menu builder. Device replies enter through recvVelmarAsciiMsg and go on to replyHandler, while
 * single values go through onDevDataChanged, which setDeviceData also uses. The menu builder gets
 * the target list, the plug-in and the third-party permission through the MenuBuilderHost
 * overrides, so both sides work on the same objects.
 */
#pragma once

#include "MenuBuilderHost.h"

#include <QByteArray>
#include <QMainWindow>
#include <QVariant>

class DataModel;
class DevicesBuilderForm;
class HALDERController;
class HalderPlugin;
class MenuBuilderForm;
class QLineEdit;
class QSettings;
class TavroPlugin;
namespace Halder {
class DerivedStateMachine;
class DevList;
}
namespace Ui {
class HALDER_MainWindow;
}

// The wall controller: display, light bar, security, rotation, network and device name, the
// menu mode, and the menu builder page.
class HALDER_MainWindow : public QMainWindow, public MenuBuilderHost
{
    Q_OBJECT

public:
    explicit HALDER_MainWindow(HalderPlugin *plugin);
    ~HALDER_MainWindow() override;

    // Reached from the plug-in for its own device.
    void recvVelmarAsciiMsg(QString dev, QByteArray bytes) { replyHandler(dev, bytes); }
    void replyHandler(QString dev, QByteArray bytes);
    // Answers true whatever the bytes are, so a snapshot is not turned away at this step.
    bool checkSnapshotInfo(QByteArray) { return true; }
    bool hasSnapshotSyncOption() { return true; }
    void sendSnapshotDataSync(QByteArray bytes, bool suppress) { sendSnapshotData(bytes, suppress); }

    void rebuildModeCombo(bool withNone);
    void setCurrentTab(int index);
    // Defined out of line because HalderPlugin is only forward-declared here, and turning its
    // pointer into a TavroPlugin pointer needs the full class.
    TavroPlugin *plugin() const;
    // MenuBuilderForm::loadMenuFile asks this before it loads a file whose qsc_mode is 1, and
    // refuses the file on false.
    bool thirdPartyAllowed() const override { return m_thirdPartyAllowed; }
    Halder::DevList *targetList() const override { return m_targets; }
    TavroPlugin *hostPlugin() const override { return plugin(); }
    // A menu file's mode arrives here under the key "CM" and then takes the same path as other
    // value changes.
    void setDeviceData(const QString &key, const QVariant &value) override { onDevDataChanged(key, value); }

    // This and the next three accessors return null until their members are set, since those start
    // as nullptr.
    MenuBuilderForm *menuBuilder() const { return m_menuBuilder; }
    DevicesBuilderForm *devicesBuilder() const { return m_devicesBuilder; }
    HALDERController *controller() const { return m_controller; }
    DataModel *dataModel() const { return m_model; }
    Halder::DerivedStateMachine *queryStateMachine() const { return m_queryMachine; }
    Ui::HALDER_MainWindow *form() const { return ui; }

signals:
    void UiDataChange(QString key, QVariant value);
    void QscMode();
    void ThirdPartyMode();
    void HalderMenu(uchar kind);

public slots:
    void updatePluginStatus(QString msg, bool highlight);
    void handle_devices_changed();
    void handle_query_finished();
    void onControllerNextState();
    void recvSnapshotData(QByteArray &bytes);
    void sendSnapshotData(QByteArray bytes, bool suppress_sync);
    // Lets a signal that carries only the bytes be connected; the sync is then not suppressed.
    void sendSnapshotData(QByteArray bytes) { sendSnapshotData(bytes, false); }
    void onDevDataChanged(QString key, QVariant value);
    void onQscMode();
    void onThirdPartyMode();
    // MenuBuilderForm reads the kind as 0 for volume only, 1 for menus only and 2 for both.
    void onHalderMenu(uchar kind);
    void onDisablePlugin(bool disable);
    void onMaxItems(bool max);
    void clickMenuBuilder();
    void clearStatus();
    void waitSendClose();
    void onMenuUpdated(bool clear);
    void onMenuUpdated() { onMenuUpdated(false); }
    // Slots named on_object_signal are connected by name when setupUi runs, so renaming a widget
    // or a slot on one side alone drops the connection without a compile error.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void on_factory_reset_pushButton_clicked();
    void on_ip_apply_static_checkBox_clicked(bool checked);
    void on_ip_address_lineEdit_editingFinished();
    void on_ip_netmask_lineEdit_editingFinished();
    void on_ip_gateway_lineEdit_editingFinished() { }
    void on_apply_ip_pushButton_clicked();
    void on_display_brightness_vmdial_parametersChanged();
    void on_display_timeout_spinBox_valueChanged(int value);
    void on_display_timeout_checkBox_clicked();
    void on_lightbar_brightness_vmdial_parametersChanged();
    void on_lightbar_timeout_spinBox_valueChanged(int value);
    void on_lightbar_timeout_checkBox_clicked();
    void on_security_pin_lineEdit_editingFinished();
    void on_security_checkBox_clicked(bool checked);
    void on_device_name_lineEdit_editingFinished();
    void on_device_name_apply_pushButton_clicked();
    void on_device_name_lineEdit_textChanged(const QString &text);
    void on_halder_menu_mode_comboBox_currentIndexChanged(int index);
    void on_display_rotation_none_radioButton_clicked(bool);
    void on_display_rotation_90_radioButton_clicked(bool);

private:
    void selectModeText(const QString &text);
    void confirmModeChange();
    bool validateIpField(QLineEdit *field);
    void settingsChangedStatus();
    void connectedStatus();
    void box(const QString &title, const QString &text);

    // Without an initializer here, as are m_plugin and m_targets, so the constructor has to set
    // all three.
    Ui::HALDER_MainWindow *ui;
    QSettings *m_settings = nullptr;
    bool m_thirdPartyAllowed = false;
    HalderPlugin *m_plugin;
    Halder::DerivedStateMachine *m_queryMachine = nullptr;
    bool m_firstDevicesChange = true;
    Halder::DevList *m_targets;
    MenuBuilderForm *m_menuBuilder = nullptr;
    DevicesBuilderForm *m_devicesBuilder = nullptr;
    DataModel *m_model = nullptr;
    HALDERController *m_controller = nullptr;
};
