// The action editor beside the menu table: the page of the selected entry, its target, its
// commands and settings, the checks of typed values and the guard of half-filled queries.
#pragma once

#include "PacketBuilder.h"
#include "VmCmdStr.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// Pointers and references to these types are all this header uses, so forward declarations
// suffice; code that calls into them needs their full headers.
class MenuBuilderForm;
class MenuControl;
class MenuEntry;
class QComboBox;
class QLineEdit;
class QRadioButton;
namespace Halder {
class DevList;
class DevListEntry;
}
namespace Ui {
// Shares its name with the widget class below and differs only by namespace, so the `Ui::` prefix
// must stay wherever the form type is meant.
class ActionConfigForm;
}

// QWidget has to stay the first base: moc expects the QObject-derived class ahead of plain
// interfaces such as LevelValueOption.
class ActionConfigForm : public QWidget, public LevelValueOption
{
    Q_OBJECT
public:
    explicit ActionConfigForm(MenuBuilderForm *builder);
    ~ActionConfigForm() override;

    // Also serves as the redraw path, since refresh() passes m_entry back in. An early return for
    // an unchanged entry would turn the tab slots into no-ops.
    void showEntry(MenuEntry *entry);
    void clearDefVolPage();
    Halder::DevList *devList() const;
    void setLevelValueHidden(bool hidden);
    // Answers from the stored flag, not from the widgets' current visibility.
    bool isLevelValueHidden() const override { return m_levelValueHidden; }
    // Shows the level-value label and its check box unless setLevelValueHidden hid them.
    void showLevelValueOptions();
    void showInvalidEntry(const QString &text);
    // Null until a first entry has been shown, so callers have to test it.
    MenuEntry *entry() const { return m_entry; }
    Ui::ActionConfigForm *form() const { return ui; }

    // Sees events only of objects on which this editor was installed as filter; returning true
    // stops an event from reaching its target.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void QscMode();
    void ThirdPartyMode();
    void block_close_event(bool block);

public slots:
    void updateDestDeviceNameChanged(MenuEntry *entry, const QString &oldName, const QString &newName);
    void onDeviceListChanged();
    void onNewDevSelection(const QString &name);
    void onQscMode();
    void onThirdPartyMode();
    // Records the state only; the page is not redrawn here.
    void onEditMenuEntries(bool editing) { m_editingMenu = editing; }
    void onThirdPartyCmdStrDataChanged();
    // Names of the form on_object_signal are matched at run time by Qt's connectSlotsByName. This
    // one binds to currentIndexChanged of the child action_device_comboBox, so renaming the widget
    // or the slot alone drops the connection without a compile error.
    void on_action_device_comboBox_currentIndexChanged(const QString &text);
    void on_level_vol_mute_dest_name_comboBox_currentIndexChanged(const QString &text);
    void on_list_dest_name_comboBox_currentIndexChanged(const QString &text);
    void on_init_sync_dest_name_comboBox_currentIndexChanged(const QString &text);
    // Takes the index overload, unlike the text slots above; an emptied combo box reports -1.
    void on_qsc_type_comboBox_currentIndexChanged(int index);
    // valueChanged also fires when code sets a different value, so filling the page can reach this
    // slot as well as typing.
    void on_init_macro_delay_spinBox_valueChanged(int value);
    void on_inter_cmd_delay_spinBox_valueChanged(int value);
    // The new index is ignored because the whole page is rebuilt. If that rebuild switches the tab
    // itself, this slot runs again, nested; it settles because currentChanged fires only on a real
    // change.
    void on_init_sync_tab_tabWidget_currentChanged(int) { refresh(); }
    void on_level_tab_tabWidget_currentChanged(int) { refresh(); }
    void on_list_tabWidget_currentChanged(int) { refresh(); }
    void on_levels_tabWidget_currentChanged(int) { refresh(); }
    void on_init_sync_config_min_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_init_sync_config_max_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    // clicked, unlike toggled, is not emitted by setChecked, so loading an entry into the page
    // does not trigger this slot.
    void on_init_sync_set_binary_checkBox_clicked(bool checked);
    void on_level_set_binary_checkBox_clicked(bool checked);
    void on_init_sync_query_should_poll_checkBox_clicked(bool checked);
    // editingFinished carries no text, so the value must be read from the field. It comes on
    // Return or loss of focus, not per keystroke.
    void on_init_sync_query_poll_ms_lineEdit_editingFinished();
    void on_init_sync_monitor_async_changes_checkBox_clicked(bool checked);
    void on_init_sync_query_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_init_sync_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_init_sync_async_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_min_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_max_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_alt_inactive_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_alt_active_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_step_lineEdit_editingFinished();
    void on_level_config_precision_comboBox_currentIndexChanged(int index);
    // Without the bool parameter, the state has to be read from the check box.
    void on_level_config_trim_en_checkBox_clicked();
    void on_level_set_command_comboBox_currentIndexChanged(int index);
    void on_level_set_requires_ack_checkBox_clicked(bool checked);
    void on_level_query_should_poll_checkBox_clicked(bool checked);
    void on_level_query_poll_ms_lineEdit_editingFinished();
    void on_level_monitor_async_changes_checkBox_clicked(bool checked);
    void on_level_set_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_set_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_query_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_async_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_level_config_pre_lineEdit_editingFinished();
    void on_level_config_post_lineEdit_editingFinished();
    void on_level_value_en_checkBox_clicked(bool checked);
    void on_level_config_pre_en_checkBox_clicked(bool checked);
    void on_level_config_post_en_checkBox_clicked(bool checked);
    void on_level_set_override_states_checkBox_clicked();
    void on_level_query_override_states_checkBox_clicked();
    void on_level_async_override_states_checkBox_clicked();
    void on_list_item_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_item_alt_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_set_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_ack_en_checkBox_clicked(bool checked);
    void on_list_query_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_sync_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_list_async_should_poll_checkBox_clicked(bool checked);
    void on_list_async_poll_ms_lineEdit_editingFinished();
    void on_list_monitor_async_changes_checkBox_clicked(bool checked);
    void on_list_set_override_states_checkBox_clicked();
    void on_list_query_override_states_checkBox_clicked();
    void on_list_async_override_states_checkBox_clicked();

private:
    // The null test lets tab signals arrive before any entry is chosen, for instance while the
    // form is being set up.
    void refresh() { if (m_entry) showEntry(m_entry); }
    void resetIdButtons();
    void showQsc();
    void updateQscTypeItems();
    void showListPage();
    void showSyncPage();
    void showLevelPage();
    void showActionPage();
    void showDeviceDetails(const Halder::DevListEntry *device);
    MenuControl *levelControl() const;
    MenuEntry *listParent() const;
    void applyLevelValueVisibility(bool valueDisplay);
    void selectDevice(QComboBox *box, const QString &name);
    void reject(QWidget *field, const QString &text);
    // Hands back two results: the bool, and a number through the reference parameter.
    bool checkPoll(QLineEdit *field, bool digitsOnly, int &value);
    void checkStep();
    void storeRange(bool minimum, const VmCmdStr::s_Data &data);

    // Has no default, so the constructor must set it before anything reads it or form() is called.
    Ui::ActionConfigForm *ui;
    // A plain pointer that does not become null when the builder goes, so the destructor must not
    // follow it.
    MenuBuilderForm *m_builder;
    // Taken at construction: the builder is gone by the time this editor is destroyed.
    QPointer<Halder::DevList> m_devList;
    // Must be null or point to a live entry: refresh() tests for null alone, and a raw pointer is
    // not cleared on deletion as a QPointer is.
    MenuEntry *m_entry = nullptr;
    QList<QRadioButton *> m_idButtons;
    bool m_editingMenu = false;
    bool m_levelValueHidden = false;
};
