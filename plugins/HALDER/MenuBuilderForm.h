// The menu builder page: the menu table, the kind buttons, menu files, and the send and
// read-back of the menu.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "MenuEntry.h"

class ActionConfigForm;
class MenuBuilderHost;
class MenuBuilderModel;
class MenuEntry;
class PacketProcessor;
namespace Halder {
class DevList;
}
namespace Ui {
class MenuBuilderForm;
}

extern const QString menuModeNames[3];

class MenuBuilderForm : public QWidget
{
    Q_OBJECT
public:
    MenuBuilderForm(MenuBuilderHost *host, QWidget *parent = nullptr);
    ~MenuBuilderForm() override;

    void rebuildMenu();
    void clearMenu(bool clearTargets);
    void renameTarget(const QString &oldName, const QString &newName, MenuEntry *entry);
    void clearMenuModified();
    void updateSyncButton();
    Halder::DevList *devList() const;
    void setFullMenuChecked(bool on);
    void setMenusOnlyChecked(bool on);
    void setVolumeOnlyChecked(bool on);

    QByteArray fileJson() const;
    bool loadPresetJson(const QByteArray &document);
    // True when the document's "menu" has entries, the menu loadPresetJson reads.
    static bool documentHasMenu(const QByteArray &document);
    static bool hasMenu(const QJsonObject &doc);
    // The title of the box that tells a preset without menu entries.
    static const char *const onlyDevicesTitle;
    // Writes fileJson to path; false (and a box) when the file cannot be written.
    bool saveMenuFile(const QString &path);
    // The load of a chosen file, after the dialog.
    void loadMenuFile(const QString &path);

    QMap<QString, QList<QByteArray>> menuPackets() const;
    // The packets of the sync sent to the device, as sent, until its results have ended it;
    // empty when no sync of this page awaits its results.
    const QList<QByteArray> &sentPackets() const { return m_sentPackets; }
    bool syncAwaitingResults() const { return !m_sentPackets.isEmpty(); }
    // The device refused the sync's results: nothing more of it is sent.
    void endSync();
    // Why the page's menu cannot be sent; empty when it can.
    QString syncRefusal() const;
    // Sends the menu (the Apply button's sync); a menu refused before anything is sent gives
    // its reason, shown in the "Invalid Menu" box when box is set. Empty once it is sent.
    QString sendMenu(bool box);
    static bool validateDevListPacket(const QByteArray &packet);
    QString deviceMenuId() const { return m_deviceMenuId; }
    void setDeviceMenuId(const QString &id) { m_deviceMenuId = id; }
    bool isMenuReadDone() const;
    bool isDevListReadDone() const { return m_outstanding == 0; }
    void recvGMIID(const QByteArray &reply);
    void recvGMI(const QByteArray &reply, bool nack);
    void recvGMBA(const QByteArray &reply, bool nack);
    void recvGLI(const QByteArray &reply, bool nack);
    void recvGND(const QByteArray &reply);
    void recvGDI(const QByteArray &reply, bool nack);
    void setDefaultLevelFooter(int value);

    MenuEntry *rootEntry() const { return m_root; }
    MenuEntry *currentMenu() const { return m_current; }
    ActionConfigForm *actionConfigForm() const { return m_editor; }
    MenuBuilderModel *tableModel() const { return m_model; }
    uchar menuKind() const { return m_menuKind; }
    Ui::MenuBuilderForm *form() const { return ui; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void editmode(bool on);
    void actionDblClick();
    void macroDblClick();
    void menuDblClick();
    void controlDblClick();
    void levelsDblClick();
    void listsDblClick();
    void syncActionDblClick();
    void editUpArrow();
    void editDownArrow();
    void logData(QString line);
    void sendUdpMessageNoDev(QByteArray bytes);
    void sendUdpMessageNoDevNoWait(QByteArray bytes);
    void QscMode();
    void ThirdPartyMode();
    void uiQscMode();
    void uiThirdPartyMode();
    void HalderMenu(uchar kind);
    void uiHalderMenu(uchar kind);
    void onEditMenuEntries(bool editing);
    void disablePlugin(bool disable);
    void reQuery();
    void maxItems(bool full);
    void menuUpdated(bool clear = false);

public slots:
    void menuChanged(MenuEntry *menu);
    void itemClicked(MenuEntry *menu, QModelIndex idx);
    void itemDblClicked(MenuEntry *menu, QModelIndex idx);
    void itemDeleteMenu(MenuEntry *menu, QModelIndex idx);
    void onClearButtons();
    void onEditActionMenu(MenuEntry *entry);
    void onEditMacroMenu(MenuEntry *entry);
    void onEditMenuMenu(MenuEntry *entry);
    void onEditControlMenu(MenuEntry *entry);
    void onEditLevelsMenu(MenuEntry *entry);
    void onEditListsMenu(MenuEntry *entry);
    void onSyncActionMenu(MenuEntry *entry);
    void onQscMode();
    void onThirdPartyMode();
    void onUiQscMode();
    void onUiThirdPartyMode();
    void onHalderMenu(uchar kind);
    void onUiHalderMenu(uchar kind);
    void handle_clear_edit_button();
    void on_back_pushbutton_clicked();
    void on_menu_lineEdit_editingFinished();
    void on_edit_pushButton_clicked();
    void on_edit_up_pushButton_clicked();
    void on_edit_down_pushButton_clicked();
    void on_clear_menu_pushButton_clicked();
    void onNameChanged(const QString &old_name, const QString &new_name);
    void onDevEntryChanged();
    void on_save_file_pushButton_clicked();
    void on_load_file_pushButton_clicked();
    void on_sync_to_dev_pushButton_clicked();
    void on_sync_from_dev_pushButton_clicked();
    void onFinishMenuConfig();

private:
    void resetEditor();
    void uncheckKindButtons();
    void leaveEditMode();
    void refuseSend(const QString &text, bool showBox);
    void setCannotClose(bool cannot);
    void selectRow(int row);
    void afterReadReply();

    MenuBuilderHost *m_host;
    Ui::MenuBuilderForm *ui;
    ActionConfigForm *m_editor = nullptr;
    MenuBuilderModel *m_model = nullptr;
    MenuEntry *m_root = nullptr;
    MenuEntry *m_configRoot = nullptr;
    MenuEntry *m_current = nullptr;
    PacketProcessor *m_processor = nullptr;
    uchar m_outstanding = 0;
    QString m_deviceMenuId;
    // A read of the device may replace the menu while a sync awaits its results: the results
    // and the closing SMID belong to what was sent.
    QList<QByteArray> m_sentPackets;
    QString m_sentHash;
    MENU_MODE m_sentMode = MENU_MODE_UNSET;
    bool m_volScreen = false;
    bool m_menuScreens = false;
    uchar m_menuKind = 0;
};
