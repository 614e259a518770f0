/*
 * Edits one menu entry at a time on a stack of pages. showEntry stores the entry, loads its device
 * and picks the page; the page methods copy values into the widgets, and the widget slots write
 * edits back and then call refresh. Filling a widget can fire those same slots, so fills run under
 * g_filling, which makes the slots return at once. Device choices go through onNewDevSelection,
 * which stores the name and shows the details. An application-wide event filter holds the user on
 * a query tab while polling is on but its command or reply is empty.
 */
#include "ActionConfigForm.h"
#include "WindowCentring.h"
#include "ui_ActionConfigForm.h"

#include "HalderDevList.h"
#include "MenuBuilderForm.h"
#include "MenuEntry.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStandardItemModel>

using E = MenuEntry;

namespace {

// Slots that the refresh itself sets off do nothing.
struct Filling
{
    // Remembers the earlier value so that scopes can nest. showEntry sets the flag and then calls
    // onNewDevSelection, which opens a second scope; when that one ends it puts back true, not
    // false, and the rest of the outer fill stays guarded.
    explicit Filling(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Filling() { m_flag = m_was; }
    bool &m_flag;
    bool m_was;
};

// There is one flag for the whole process, so a fill in one form also silences the slots of any
// other form while it runs. It is a plain bool and relies on widgets being used from the GUI
// thread only.
bool g_filling = false;

VmCmdStr::s_Data cmd(bool binary, const QByteArray &bytes)
{
    VmCmdStr::s_Data d;
    d.binary = binary;
    d.bytes = bytes;
    return d;
}

// Writes at most six significant digits without trailing zeros: 12.50 gives "12.5" and 1234567
// gives "1.23457e+06".
QString number(double v) { return QString::number(v, 'g', 6); }

// The whole text must match, not just a part of it: "12a" fails against \d*. Empty text passes a
// pattern made only of starred parts, so callers have to catch that case themselves.
bool exact(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// Both ends belong to the range. The limits are written out again in checkPoll, so change the two
// together.
const QString pollText = QStringLiteral("poll rate must be an integer in the range [100 - 300000]");

} // namespace

// A null builder is accepted here and gives a null device list; the device boxes then show only
// their "Please Add Device(s)" row.
ActionConfigForm::ActionConfigForm(MenuBuilderForm *builder)
    : QWidget(builder), ui(new Ui::ActionConfigForm), m_builder(builder), m_devList(builder ? builder->devList() : nullptr)
{
    // Qt needs the type registered under the name used in the signal signature before it can carry
    // such an argument through a queued connection.
    qRegisterMetaType<VmCmdStr::s_Data>("VmCmdStr::s_Data");
    {
        // setupUi also binds the on_... slots by name, so from then on an added item or a changed
        // index can run one of them. The guard covers this block only.
        Filling f(g_filling);
        ui->setupUi(this);
        ui->qsc_ids_widget->hide();
        ui->action_form_stackedWidget->setCurrentIndex(0);
        ui->action_stackedWidget->setCurrentIndex(0);
        // The row order Event, Source Select, Snapshot is repeated in showQsc, updateQscTypeItems
        // and the slot of this box. The limits 16, 8 and 8 add up to the 32 ids.
        ui->qsc_type_comboBox->addItem(QStringLiteral("Event (0 of %1)").arg(16));
        ui->qsc_type_comboBox->addItem(QStringLiteral("Source Select (0 of %1)").arg(8));
        ui->qsc_type_comboBox->addItem(QStringLiteral("Snapshot (0 of %1)").arg(8));
        // Order matters: the button for id n is later found at index n - 1.
        QRadioButton *const ids[] = { ui->id1_radioButton, ui->id2_radioButton, ui->id3_radioButton, ui->id4_radioButton,
            ui->id5_radioButton, ui->id6_radioButton, ui->id7_radioButton, ui->id8_radioButton, ui->id9_radioButton,
            ui->id10_radioButton, ui->id11_radioButton, ui->id12_radioButton, ui->id13_radioButton, ui->id14_radioButton,
            ui->id15_radioButton, ui->id16_radioButton, ui->id17_radioButton, ui->id18_radioButton, ui->id19_radioButton,
            ui->id20_radioButton, ui->id21_radioButton, ui->id22_radioButton, ui->id23_radioButton, ui->id24_radioButton,
            ui->id25_radioButton, ui->id26_radioButton, ui->id27_radioButton, ui->id28_radioButton, ui->id29_radioButton,
            ui->id30_radioButton, ui->id31_radioButton, ui->id32_radioButton };
        // The buttons start disabled; showQsc enables only the one that belongs to the shown
        // entry.
        for (QRadioButton *b : ids) {
            b->setEnabled(false);
            m_idButtons << b;
        }
    }
    if (Halder::DevList *list = devList())
        connect(list, &Halder::DevList::dataChanged, this, &ActionConfigForm::onDeviceListChanged);
    onDeviceListChanged();
    // An empty name finds no device, so the detail fields start out from a blank entry.
    onNewDevSelection(QString());
    // This slot's name does not follow the on_object_signal pattern, so it has to be connected by
    // hand.
    connect(ui->third_party_control_vmcmdstr, &VmCmdStr::parametersChanged, this,
        &ActionConfigForm::onThirdPartyCmdStrDataChanged);
    // The filter sits on the application because the press it must stop lands on widgets outside
    // the query tab, which a filter on the tab itself would not see.
    qApp->installEventFilter(this);
}

ActionConfigForm::~ActionConfigForm()
{
    // Must come before ui is deleted, because the filter reads the tab pointers in it for nearly
    // every event.
    qApp->removeEventFilter(this);
    if (m_devList)
        disconnect(m_devList, nullptr, this, nullptr);
    // This frees only the struct of pointers. The widgets are children of the form and go with the
    // QWidget destructor.
    delete ui;
}

Halder::DevList *ActionConfigForm::devList() const { return m_devList; }

void ActionConfigForm::setLevelValueHidden(bool hidden)
{
    // Remembered because later fills of the level page set these two widgets again;
    // applyLevelValueVisibility shows them only while this flag is off.
    m_levelValueHidden = hidden;
    ui->level_value_label->setVisible(!hidden);
    ui->level_value_en_checkBox->setVisible(!hidden);
}

void ActionConfigForm::showLevelValueOptions()
{
    ui->level_value_label->setVisible(!m_levelValueHidden);
    ui->level_value_en_checkBox->setVisible(!m_levelValueHidden);
}

// Leaves the page only if a default volume entry is on show. m_entry stays set, so the form still
// works on that entry.
void ActionConfigForm::clearDefVolPage()
{
    if (m_entry && m_entry->entryType() == E::ENTRY_DEF_VOL)
        ui->action_form_stackedWidget->setCurrentIndex(0);
}

void ActionConfigForm::resetIdButtons()
{
    for (QRadioButton *b : m_idButtons) {
        // A radio button in an exclusive group cannot be unchecked by setChecked(false) while it
        // is the chosen one. Exclusivity stays off afterwards, which lets showQsc check several
        // buttons at once to mark ids in use.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setEnabled(false);
        b->setToolTip(QString());
    }
}

// Returns null without an entry, without a parent, or if the parent is not a list. Callers
// therefore also use it as the test for a list item.
MenuEntry *ActionConfigForm::listParent() const
{
    MenuEntry *p = m_entry ? m_entry->parentEntry() : nullptr;
    return p && p->entryType() == E::ENTRY_LIST ? p : nullptr;
}

// The level page serves two controls with one set of widgets, so the front tab decides which one
// the slots read and write: tab 0 is volume, any other is mute. The result can be null, and
// callers test for that.
MenuControl *ActionConfigForm::levelControl() const
{
    if (!m_entry)
        return nullptr;
    return ui->levels_tabWidget->currentIndex() == 0 ? m_entry->levelVol() : m_entry->levelMute();
}

// Row 0 holds the prompt text and device names start at row 1. An empty or unknown name gives -1
// and falls back to the prompt.
void ActionConfigForm::selectDevice(QComboBox *box, const QString &name)
{
    int row = name.isEmpty() ? -1 : box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(row < 0 ? 0 : row);
}

void ActionConfigForm::showEntry(MenuEntry *entry)
{
    Filling f(g_filling);
    // This silences signals of the form itself, not those of its child widgets; the Filling guard
    // deals with those. The earlier state is put back on both ways out.
    const bool was = blockSignals(true);
    if (!entry) {
        m_entry = nullptr;
        resetIdButtons();
        ui->action_form_stackedWidget->setCurrentIndex(0);
        blockSignals(was);
        return;
    }
    // The menu mode is kept at the root, so the root is given the matching action type before the
    // entry itself is looked at.
    MenuEntry *root = entry->root();
    if (root->menuMode() == MENU_MODE_QSC)
        root->onActionType(E::ACTION_QSC);
    else if (root->menuMode() == MENU_MODE_THIRD_PARTY)
        root->onActionType(E::ACTION_3RD_PARTY);
    // Must be set before onNewDevSelection, which writes the device name into m_entry. With the
    // old entry still in place, the new entry's device would be stored in the old one.
    m_entry = entry;
    resetIdButtons();
    MenuEntry *parent = entry->parentEntry();
    // An item of a list has its device stored at the list, so the name is read from the parent.
    // onNewDevSelection chooses its target by the same rule.
    onNewDevSelection(entry->actionType() == E::ACTION_LIST_TRIGGER && parent ? parent->entryDstName() : entry->entryDstName());
    // While this flag is set, the entry and its device details still change but the page is left
    // as it is.
    if (!m_editingMenu) {
        if (parent && parent->entryType() == E::ENTRY_LIST)
            showListPage();
        else if (entry->entryType() == E::ENTRY_SYNC_ACTION)
            showSyncPage();
        else if (entry->entryType() == E::ENTRY_DEF_VOL || entry->entryType() == E::ENTRY_LEVEL)
            showLevelPage();
        else if (entry->entryType() == E::ENTRY_ACTION)
            showActionPage();
        else
            ui->action_form_stackedWidget->setCurrentIndex(0);
    }
    blockSignals(was);
}

void ActionConfigForm::showListPage()
{
    MenuEntry *list = listParent();
    ui->action_form_stackedWidget->setCurrentIndex(3);
    // After this, onNewDevSelection stores a device choice in the parent list, because it tests
    // for this action type.
    m_entry->onActionType(E::ACTION_LIST_TRIGGER);
    selectDevice(ui->list_dest_name_comboBox, list->entryDstName());
    // The item itself owns only its normal and its ALT value. Commands, replies, polling and the
    // binary flag come from the parent list, so editing those under one item changes them for its
    // siblings too.
    ListItem *own = m_entry->listItem();
    ListItem *settings = list->listItem();
    MenuControl *c = settings->control();
    const bool bin = settings->listBinaryEn();
    auto mirrored = [&](bool alt) { return cmd(m_entry->binary(), alt ? own->listCmdAltValue() : own->listCmdValue()); };
    // Only the front tab is filled; the others keep their old contents until a fill runs with them
    // in front.
    switch (ui->list_tabWidget->currentIndex()) {
    case 0:
        ui->list_item_vmcmdstr->onSetData(cmd(bin, own->listCmdValue()));
        ui->list_item_alt_vmcmdstr->onSetData(cmd(bin, own->listCmdAltValue()));
        break;
    case 1:
        ui->list_set_vmcmdstr->onSetData(cmd(bin, settings->listCmd()));
        ui->list_ack_en_checkBox->setChecked(settings->listAckEn());
        ui->list_ack_vmcmdstr->setEnabled(settings->listAckEn());
        ui->list_set_override_states_checkBox->setChecked(c->setAltResponse());
        ui->list_set_override_states_checkBox->setEnabled(settings->listAckEn());
        ui->list_ack_vmcmdstr->onSetData(cmd(bin, settings->listResp()));
        ui->list_set_override_value_vmcmdstr->onSetData(mirrored(c->setAltResponse()));
        break;
    case 2:
        ui->list_async_should_poll_checkBox->setChecked(c->queryEnable());
        ui->list_async_poll_ms_lineEdit->setEnabled(c->queryEnable());
        ui->list_async_poll_ms_lineEdit->setText(QString::number(c->pollMs()));
        ui->list_query_override_states_checkBox->setChecked(c->queryAltResponse());
        ui->list_query_vmcmdstr->onSetData(cmd(bin, c->queryBytes()));
        ui->list_query_ack_vmcmdstr->onSetData(cmd(bin, c->respQueryBytes()));
        ui->list_query_override_value_vmcmdstr->onSetData(mirrored(c->queryAltResponse()));
        break;
    case 3:
        ui->list_monitor_async_changes_checkBox->setChecked(c->asyncEnable());
        ui->list_sync_vmcmdstr->setEnabled(c->asyncEnable());
        ui->list_async_override_states_checkBox->setChecked(c->asyncAltResponse());
        ui->list_async_override_states_checkBox->setEnabled(c->asyncEnable());
        ui->list_sync_vmcmdstr->onSetData(cmd(bin, c->syncBytes()));
        // showDeviceDetails writes "NA" for a UDP device without a source address, and then there
        // is nothing to monitor. With TCP the box is enabled again. UDP with an address matches
        // neither branch and keeps the state it already has.
        if (ui->list_dest_udp_radioButton->isChecked() && ui->list_async_ip_address_lineEdit->text() == QLatin1String("NA"))
            ui->list_monitor_async_changes_checkBox->setEnabled(false);
        else if (!ui->list_dest_udp_radioButton->isChecked())
            ui->list_monitor_async_changes_checkBox->setEnabled(true);
        ui->list_async_override_value_vmcmdstr->onSetData(mirrored(c->asyncAltResponse()));
        break;
    default:
        break;
    }
}

void ActionConfigForm::showSyncPage()
{
    ui->action_form_stackedWidget->setCurrentIndex(4);
    m_entry->onActionType(E::ACTION_LEVEL);
    // Without a sync control the page is still switched, but its fields keep what they showed
    // before.
    MenuControl *c = m_entry->syncControl();
    if (!c)
        return;
    const bool bin = m_entry->binary();
    switch (ui->init_sync_tab_tabWidget->currentIndex()) {
    case 0:
        selectDevice(ui->init_sync_dest_name_comboBox, m_entry->entryDstName());
        ui->init_sync_config_min_vmcmdstr->onSetData(cmd(bin, c->inactive()));
        ui->init_sync_config_max_vmcmdstr->onSetData(cmd(bin, c->active()));
        ui->init_sync_set_binary_checkBox->setChecked(bin);
        break;
    case 1:
        ui->init_sync_query_poll_ms_lineEdit->setEnabled(c->queryEnable());
        ui->init_sync_query_should_poll_checkBox->setChecked(c->queryEnable());
        ui->init_sync_query_poll_ms_lineEdit->setText(QString::number(c->pollMs()));
        ui->init_sync_query_cmd_vmcmdstr->onSetData(cmd(bin, c->queryBytes()));
        ui->init_sync_query_ack_vmcmdstr->onSetData(cmd(bin, c->respQueryBytes()));
        break;
    case 2:
        ui->init_sync_monitor_async_changes_checkBox->setChecked(c->asyncEnable());
        ui->init_sync_async_ack_vmcmdstr->setEnabled(c->asyncEnable());
        ui->init_sync_async_ack_vmcmdstr->onSetData(cmd(bin, c->syncBytes()));
        if (ui->init_sync_dest_udp_radioButton->isChecked() && ui->init_sync_async_ip_address_lineEdit->text() == QLatin1String("NA"))
            ui->init_sync_monitor_async_changes_checkBox->setEnabled(false);
        else if (!ui->init_sync_dest_udp_radioButton->isChecked())
            ui->init_sync_monitor_async_changes_checkBox->setEnabled(true);
        break;
    default:
        break;
    }
}

void ActionConfigForm::applyLevelValueVisibility(bool valueDisplay)
{
    // The casts give the braced list one common element type; the loop could not deduce it from a
    // mix of labels, boxes and line edits.
    for (QWidget *w : { static_cast<QWidget *>(ui->level_display_value_label), static_cast<QWidget *>(ui->level_display_pre_label),
             static_cast<QWidget *>(ui->level_config_pre_en_checkBox), static_cast<QWidget *>(ui->level_config_pre_lineEdit),
             static_cast<QWidget *>(ui->level_display_post_label), static_cast<QWidget *>(ui->level_config_post_en_checkBox),
             static_cast<QWidget *>(ui->level_config_post_lineEdit) })
        w->setVisible(valueDisplay);
    // What the device is told ("SF") follows the flag only, never what the page showed last.
    ui->level_value_label->setVisible(valueDisplay && !m_levelValueHidden);
    ui->level_value_en_checkBox->setVisible(valueDisplay && !m_levelValueHidden);
}

void ActionConfigForm::showLevelPage()
{
    ui->action_form_stackedWidget->setCurrentIndex(2);
    m_entry->onActionType(E::ACTION_LEVEL);
    const bool volume = ui->levels_tabWidget->currentIndex() == 0;
    MenuControl *c = levelControl();
    if (!c)
        return;
    // Setter type 0 sends decrement and increment commands and type 1 works with a numeric range.
    // Query and async make no sense without a state to read back, so tabs 2 and 3 are closed for
    // type 0. This is done before the switch reads the current tab, since disabling the front tab
    // can move the selection.
    const bool stateless = volume && c->setterType() == 0;
    ui->level_tab_tabWidget->setTabEnabled(2, !stateless);
    ui->level_tab_tabWidget->setTabEnabled(3, !stateless);
    selectDevice(ui->level_vol_mute_dest_name_comboBox, m_entry->entryDstName());
    const bool bin = m_entry->binary();
    // Tells whether ALT texts apply. Mute gives true here and false for stateless; volume of type
    // 0 gives true for both; volume of type 1 gives false for both, as it uses numbers in place of
    // state texts.
    const bool altRule = !volume || c->setterType() == 0;
    switch (ui->level_tab_tabWidget->currentIndex()) {
    case 0: {
        // Decides what the min and max editors mean: numeric limits if true, or else the inactive
        // and active byte strings. storeRange makes the same split when it writes back, so the two
        // have to agree.
        const bool explicitRange = volume && c->setterType() == 1;
        const bool valueDisplay = volume && m_entry->entryType() == E::ENTRY_DEF_VOL;
        for (QWidget *w : { static_cast<QWidget *>(ui->step_label), static_cast<QWidget *>(ui->level_config_step_lineEdit),
                 static_cast<QWidget *>(ui->precision_label), static_cast<QWidget *>(ui->level_config_precision_comboBox),
                 static_cast<QWidget *>(ui->level_config_trim_en_checkBox) })
            w->setVisible(explicitRange);
        for (QWidget *w : { static_cast<QWidget *>(ui->alt_active_label), static_cast<QWidget *>(ui->level_config_alt_active_vmcmdstr),
                 static_cast<QWidget *>(ui->alt_inactive_label), static_cast<QWidget *>(ui->level_config_alt_inactive_vmcmdstr) })
            w->setVisible(!explicitRange);
        applyLevelValueVisibility(valueDisplay);
        // Mute has no choice of setter type, so the box is hidden and the labels speak of states.
        if (!volume) {
            ui->level_set_command_comboBox->setEnabled(false);
            ui->level_set_command_comboBox->hide();
            ui->level_set_cmd_combo_label->hide();
            ui->min_inactive_label->setText(QStringLiteral("Inactive State:"));
            ui->max_active_label->setText(QStringLiteral("Active State:"));
            ui->alt_inactive_label->setText(QStringLiteral("ALT Inactive State:"));
            ui->alt_active_label->setText(QStringLiteral("ALT Active State:"));
        } else {
            ui->level_set_command_comboBox->show();
            ui->level_set_command_comboBox->setEnabled(true);
            ui->level_set_cmd_combo_label->show();
            if (c->setterType() == 1) {
                ui->min_inactive_label->setText(QStringLiteral("Min:"));
                ui->max_active_label->setText(QStringLiteral("Max:"));
            } else {
                ui->min_inactive_label->setText(QStringLiteral("Decrement:"));
                ui->max_active_label->setText(QStringLiteral("Increment:"));
                ui->alt_inactive_label->setText(QStringLiteral("ALT Decrement:"));
                ui->alt_active_label->setText(QStringLiteral("ALT Increment:"));
            }
            ui->level_config_step_lineEdit->setText(number(c->stepSize()));
            // The stored number of decimals is used directly as the row, and the slot of this box
            // stores the row back, so row n has to stand for the value n.
            ui->level_config_precision_comboBox->setCurrentIndex(c->paramDecPts());
            ui->level_config_trim_en_checkBox->setChecked(c->trimEnable());
        }
        ui->level_config_step_lineEdit->setEnabled(volume);
        ui->level_config_precision_comboBox->setEnabled(volume);
        ui->level_value_en_checkBox->setEnabled(volume);
        // Limits are doubles and go through number() to become editor text, so a stored -60.0
        // appears as "-60".
        if (explicitRange) {
            ui->level_config_min_vmcmdstr->onSetData(cmd(bin, number(c->minParam()).toLatin1()));
            ui->level_config_max_vmcmdstr->onSetData(cmd(bin, number(c->maxParam()).toLatin1()));
        } else {
            ui->level_config_min_vmcmdstr->onSetData(cmd(bin, c->inactive()));
            ui->level_config_max_vmcmdstr->onSetData(cmd(bin, c->active()));
            ui->level_config_alt_inactive_vmcmdstr->onSetData(cmd(bin, c->altInactive()));
            ui->level_config_alt_active_vmcmdstr->onSetData(cmd(bin, c->altActive()));
        }
        // Only the value 1 counts as on. The two part boxes need the footer, and each text field
        // needs the footer and its own box as well.
        const bool footer = c->footerEnable() == 1;
        ui->level_value_en_checkBox->setChecked(footer);
        ui->level_config_pre_en_checkBox->setEnabled(footer);
        ui->level_config_post_en_checkBox->setEnabled(footer);
        ui->level_config_pre_lineEdit->setEnabled(footer && ui->level_config_pre_en_checkBox->isChecked());
        ui->level_config_post_lineEdit->setEnabled(footer && ui->level_config_post_en_checkBox->isChecked());
        // A changed index sets off the slot that writes setterType and refreshes. The guard held
        // by showEntry keeps this fill from doing that.
        ui->level_set_command_comboBox->setCurrentIndex(c->setterType());
        ui->level_set_binary_checkBox->setChecked(bin);
        break;
    }
    case 1: {
        for (QWidget *w : { static_cast<QWidget *>(ui->level_set_override_states_checkBox), static_cast<QWidget *>(ui->level_set_override_inactive_label),
                 static_cast<QWidget *>(ui->level_set_override_inactive_vmcmdstr), static_cast<QWidget *>(ui->level_set_override_active_label),
                 static_cast<QWidget *>(ui->level_set_override_active_vmcmdstr) })
            w->setVisible(altRule);
        ui->level_set_override_states_checkBox->setChecked(c->setAltResponse());
        // The override fields show the pair that is in force: with the flag on, altInactive and
        // altActive, otherwise inactive and active. The query and async tabs do the same with
        // flags of their own.
        const bool alt = c->setAltResponse();
        ui->level_set_override_inactive_vmcmdstr->onSetData(cmd(bin, alt ? c->altInactive() : c->inactive()));
        ui->level_set_override_active_vmcmdstr->onSetData(cmd(bin, alt ? c->altActive() : c->active()));
        ui->level_set_requires_ack_checkBox->setChecked(c->ackEnable());
        // The override concerns the reply, so these widgets are usable only while a reply is
        // expected.
        for (QWidget *w : { static_cast<QWidget *>(ui->level_set_ack_vmcmdstr), static_cast<QWidget *>(ui->level_set_override_states_checkBox),
                 static_cast<QWidget *>(ui->level_set_override_inactive_label), static_cast<QWidget *>(ui->level_set_override_active_label) })
            w->setEnabled(c->ackEnable());
        ui->level_set_cmd_vmcmdstr->onSetData(cmd(bin, c->setBytes()));
        ui->level_set_ack_vmcmdstr->onSetData(cmd(bin, c->respBytes()));
        break;
    }
    case 2: {
        for (QWidget *w : { static_cast<QWidget *>(ui->level_query_override_states_checkBox), static_cast<QWidget *>(ui->level_query_override_inactive_label),
                 static_cast<QWidget *>(ui->level_query_override_inactive_vmcmdstr), static_cast<QWidget *>(ui->level_query_override_active_label),
                 static_cast<QWidget *>(ui->level_query_override_active_vmcmdstr) })
            w->setVisible(altRule);
        ui->level_query_override_states_checkBox->setChecked(c->queryAltResponse());
        const bool alt = c->queryAltResponse();
        ui->level_query_override_inactive_vmcmdstr->onSetData(cmd(bin, alt ? c->altInactive() : c->inactive()));
        ui->level_query_override_active_vmcmdstr->onSetData(cmd(bin, alt ? c->altActive() : c->active()));
        // The interval can be edited only while polling is on; its stored value is shown either
        // way.
        ui->level_query_poll_ms_lineEdit->setEnabled(c->queryEnable());
        ui->level_query_should_poll_checkBox->setChecked(c->queryEnable());
        ui->level_query_poll_ms_lineEdit->setText(QString::number(c->pollMs()));
        ui->level_query_cmd_vmcmdstr->onSetData(cmd(bin, c->queryBytes()));
        ui->level_query_ack_vmcmdstr->onSetData(cmd(bin, c->respQueryBytes()));
        break;
    }
    case 3: {
        for (QWidget *w : { static_cast<QWidget *>(ui->level_async_override_states_checkBox), static_cast<QWidget *>(ui->level_async_override_inactive_label),
                 static_cast<QWidget *>(ui->level_async_override_inactive_vmcmdstr), static_cast<QWidget *>(ui->level_async_override_active_label),
                 static_cast<QWidget *>(ui->level_async_override_active_vmcmdstr) })
            w->setVisible(altRule);
        ui->level_async_override_states_checkBox->setChecked(c->asyncAltResponse());
        const bool alt = c->asyncAltResponse();
        ui->level_async_override_inactive_vmcmdstr->onSetData(cmd(bin, alt ? c->altInactive() : c->inactive()));
        ui->level_async_override_active_vmcmdstr->onSetData(cmd(bin, alt ? c->altActive() : c->active()));
        ui->level_monitor_async_changes_checkBox->setChecked(c->asyncEnable());
        for (QWidget *w : { static_cast<QWidget *>(ui->level_async_ack_vmcmdstr), static_cast<QWidget *>(ui->level_async_override_states_checkBox),
                 static_cast<QWidget *>(ui->level_async_override_inactive_label), static_cast<QWidget *>(ui->level_async_override_active_label) })
            w->setEnabled(c->asyncEnable());
        ui->level_async_ack_vmcmdstr->onSetData(cmd(bin, c->syncBytes()));
        // The same rule as on the list page: only UDP with "NA" as its source blocks the box, and
        // TCP opens it again.
        if (ui->level_vol_mute_dest_udp_radioButton->isChecked() && ui->level_async_ip_address_lineEdit->text() == QLatin1String("NA"))
            ui->level_monitor_async_changes_checkBox->setEnabled(false);
        else if (!ui->level_vol_mute_dest_udp_radioButton->isChecked())
            ui->level_monitor_async_changes_checkBox->setEnabled(true);
        break;
    }
    default:
        break;
    }
}

void ActionConfigForm::showActionPage()
{
    ui->action_form_stackedWidget->setCurrentIndex(1);
    // This relies on the order of the enum: a type placed before ACTION_UNSET gets the action page
    // but none of its fields filled.
    if (m_entry->actionType() < E::ACTION_UNSET)
        return;
    const MENU_MODE mode = m_entry->root()->menuMode();
    if (mode == MENU_MODE_QSC) {
        ui->action_stackedWidget->setCurrentIndex(0);
        m_entry->onActionType(E::ACTION_QSC);
        showQsc();
    } else if (mode == MENU_MODE_THIRD_PARTY) {
        ui->action_stackedWidget->setCurrentIndex(1);
        m_entry->onActionType(E::ACTION_3RD_PARTY);
        MenuEntry *parent = m_entry->parentEntry();
        // Both delays belong to the parent macro, not to the command on show. The delay between
        // commands applies to either kind of macro, the initial delay only to an init macro, so
        // its widgets are shown just there.
        const bool inMacro = parent && (parent->entryType() == E::ENTRY_INIT_MACRO || parent->entryType() == E::ENTRY_MACRO);
        if (inMacro) {
            ui->init_macro_delay_spinBox->setValue(int(parent->initMacroDelay()));
            ui->inter_cmd_delay_spinBox->setValue(int(parent->interCmdDelay()));
        }
        const bool initShown = inMacro && parent->entryType() == E::ENTRY_INIT_MACRO;
        ui->macro_delay_note_label->setVisible(inMacro);
        ui->inter_cmd_delay_label->setVisible(inMacro);
        ui->inter_cmd_delay_spinBox->setVisible(inMacro);
        ui->init_macro_delay_label->setVisible(initShown);
        ui->init_macro_delay_spinBox->setVisible(initShown);
        selectDevice(ui->action_device_comboBox, m_entry->entryDstName());
        ui->third_party_control_vmcmdstr->onSetData(cmd(m_entry->binary(), m_entry->bytes()));
    }
}

void ActionConfigForm::showQsc()
{
    const QMap<uchar, MenuEntry *> ids = m_entry->root()->qscIdMap();
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        // The button index is key - 1 in a list of 32, so key 0 or 33 would fall outside it. Ids
        // held by other entries are checked but stay disabled, with the owner's path as tooltip,
        // which marks them as taken.
        if (it.value() == m_entry || it.key() < 1 || it.key() > 32)
            continue;
        m_idButtons[it.key() - 1]->setChecked(true);
        m_idButtons[it.key() - 1]->setToolTip(it.value()->path());
    }
    // Id 0 means that none has been given. Showing such an entry assigns the lowest free one: with
    // 1 and 2 held by others it gets 3. If 32 ids are taken it stays 0, and the range test at the
    // end then skips the button.
    if (m_entry->qscId() == 0) {
        for (uchar id = 1; id <= 32; ++id) {
            if (!ids.contains(id) || ids.value(id) == m_entry) {
                m_entry->onQscId(id);
                break;
            }
        }
    }
    // An entry without a type gets the first kind that has room. With 16 events and 3 source
    // selects in use it becomes a source select. With all three kinds full it stays QSC_NONE and
    // the box keeps its row.
    if (m_entry->qscType() == E::QSC_NONE) {
        const MenuEntry *root = m_entry->root();
        if (root->qscEventCount() < 16)
            m_entry->onQscType(E::QSC_EVENT);
        else if (root->qscSrcSelCount() < 8)
            m_entry->onQscType(E::QSC_SRC_SEL);
        else if (root->qscSnapshotCount() < 8)
            m_entry->onQscType(E::QSC_SNAPSHOT);
    }
    switch (m_entry->qscType()) {
    case E::QSC_EVENT: ui->qsc_type_comboBox->setCurrentIndex(0); break;
    case E::QSC_SRC_SEL: ui->qsc_type_comboBox->setCurrentIndex(1); break;
    case E::QSC_SNAPSHOT: ui->qsc_type_comboBox->setCurrentIndex(2); break;
    default: break;
    }
    // Called after the type has been settled, so that the counts are read after that change.
    updateQscTypeItems();
    if (m_entry->qscId() >= 1 && m_entry->qscId() <= 32) {
        m_idButtons[m_entry->qscId() - 1]->setChecked(true);
        m_idButtons[m_entry->qscId() - 1]->setEnabled(true);
    }
}

void ActionConfigForm::updateQscTypeItems()
{
    if (!m_entry)
        return;
    const MenuEntry *root = m_entry->root();
    const int counts[] = { root->qscEventCount(), root->qscSrcSelCount(), root->qscSnapshotCount() };
    const int limits[] = { 16, 8, 8 };
    const char *const texts[] = { "Event (%1 of %2)", "Source Select (%1 of %2)", "Snapshot (%1 of %2)" };
    // A plain QComboBox uses a QStandardItemModel, whose items can be disabled one by one. With
    // another model only the texts would be updated.
    auto *model = qobject_cast<QStandardItemModel *>(ui->qsc_type_comboBox->model());
    for (int i = 0; i < 3; ++i) {
        // The first arg call replaces %1 and the second %2, so 3 events give "Event (3 of 16)". At
        // 16 the row is disabled and no further entry can choose it.
        ui->qsc_type_comboBox->setItemText(i, QString::fromLatin1(texts[i]).arg(counts[i]).arg(limits[i]));
        if (model)
            model->item(i)->setEnabled(counts[i] < limits[i]);
    }
}

void ActionConfigForm::onDeviceListChanged()
{
    QComboBox *const boxes[] = { ui->action_device_comboBox, ui->level_vol_mute_dest_name_comboBox,
        ui->list_dest_name_comboBox, ui->init_sync_dest_name_comboBox };
    // clear and addItem change the current index, which would run the device slots and store a
    // choice the user never made.
    Filling f(g_filling);
    Halder::DevList *list = devList();
    for (QComboBox *b : boxes) {
        b->clear();
        if (!list || list->count() == 0) {
            b->addItem(QStringLiteral("Please Add Device(s)"));
        } else {
            b->addItem(QStringLiteral("Please Select Device"));
            for (const Halder::DevListEntry *d : list->entries())
                b->addItem(d->name());
        }
    }
    // The rebuilt boxes stand on the prompt row now. Passing the stored name through
    // onNewDevSelection selects its row again, or stores an empty name if that device is no longer
    // in the list.
    if (m_entry)
        onNewDevSelection(m_entry->entryDstName());
}

void ActionConfigForm::onNewDevSelection(const QString &name)
{
    Halder::DevList *list = devList();
    const Halder::DevListEntry *device = list && !name.isEmpty() ? list->findEntry(name) : nullptr;
    // Stands in for a missing device so that showDeviceDetails can read its argument without a
    // null test. It lives on the stack, so the pointer must not be kept after the call.
    Halder::DevListEntry blank(nullptr);
    showDeviceDetails(device ? device : &blank);
    if (m_entry) {
        // A list item has no device of its own, so the name goes to its parent. A name that is not
        // in the device list is stored as empty, never as given.
        MenuEntry *target = m_entry->actionType() == E::ACTION_LIST_TRIGGER && m_entry->parentEntry() ? m_entry->parentEntry() : m_entry;
        target->onEntryDstName(device ? name : QString());
    }
    // Setting the row would otherwise call the slots of these boxes, and those lead straight back
    // into this method.
    Filling f(g_filling);
    for (QComboBox *b : { ui->action_device_comboBox, ui->level_vol_mute_dest_name_comboBox, ui->list_dest_name_comboBox }) {
        const int row = device ? b->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
        b->setCurrentIndex(row < 0 ? 0 : row);
    }
}

void ActionConfigForm::showDeviceDetails(const Halder::DevListEntry *d)
{
    // The page is worked out from the entry and not from the stacked widget, because showEntry
    // calls this before it switches pages and the widget may still show the previous entry's page.
    enum Page { Action, Level, List, Sync } page = Action;
    if (m_entry) {
        if (listParent())
            page = List;
        else if (m_entry->entryType() == E::ENTRY_SYNC_ACTION)
            page = Sync;
        else if (m_entry->entryType() == E::ENTRY_DEF_VOL || m_entry->entryType() == E::ENTRY_LEVEL)
            page = Level;
    }
    const bool udp = d->proto() == 1;
    const QString ip = d->ip().isNull() ? QString() : d->ip().toString();
    QString asyncIp;
    bool monitorOff = false;
    // An async address set on the device is used as it is. Without one, TCP falls back to the
    // device's own address, since replies come over the same link, while UDP has no such fallback
    // and shows "NA".
    if (d->asyncIp().isNull() && udp) {
        asyncIp = QStringLiteral("NA");
        monitorOff = true;
    } else if (d->asyncIp().isNull()) {
        asyncIp = ip;
    } else {
        asyncIp = d->asyncIp().toString();
    }
    // Port 0 means unset. A device on port 4001 without an async port shows "4001" for TCP and
    // "NA" for UDP.
    const QString asyncPort = d->asyncPort() ? QString::number(d->asyncPort())
                                             : (udp ? QStringLiteral("NA") : QString::number(d->port()));
    // One set of pointers lets the code below serve four pages. A null pointer marks a field that
    // the page lacks: the action page has no async fields, no second pair of protocol buttons and
    // no monitor box.
    struct Fields { QLineEdit *name, *ip, *port, *asyncIp, *srcIp, *asyncPort; QRadioButton *udp[2], *tcp[2]; QCheckBox *monitor; };
    Fields f {};
    switch (page) {
    case Action:
        f = { ui->device_lineEdit, ui->ip_lineEdit, ui->port_lineEdit, nullptr, nullptr, nullptr,
            { ui->udp_radioButton, nullptr }, { ui->tcp_radioButton, nullptr }, nullptr };
        break;
    case Level:
        f = { ui->level_vol_mute_dest_name_lineEdit, ui->level_vol_mute_dest_ip_lineEdit, ui->level_vol_mute_dest_port_lineEdit,
            ui->level_async_ip_address_lineEdit, ui->level_async_src_ip_addr_lineEdit, ui->level_async_port_lineEdit,
            { ui->level_vol_mute_dest_udp_radioButton, ui->level_async_udp_proto_radioButton },
            { ui->level_vol_mute_dest_tcp_radioButton, ui->level_async_tcp_proto_radioButton }, ui->level_monitor_async_changes_checkBox };
        break;
    case List:
        f = { ui->list_dest_name_lineEdit, ui->list_dest_ip_lineEdit, ui->list_dest_port_lineEdit,
            ui->list_async_ip_address_lineEdit, ui->list_async_src_ip_addr_lineEdit, ui->list_async_port_lineEdit,
            { ui->list_dest_udp_radioButton, ui->list_async_udp_proto_radioButton },
            { ui->list_dest_tcp_radioButton, ui->list_async_tcp_proto_radioButton }, ui->list_monitor_async_changes_checkBox };
        break;
    case Sync:
        f = { ui->init_sync_dest_name_lineEdit, ui->init_sync_dest_ip_lineEdit, ui->init_sync_dest_port_lineEdit,
            ui->init_sync_async_ip_address_lineEdit, ui->init_sync_async_src_ip_addr_lineEdit, ui->init_sync_async_port_lineEdit,
            { ui->init_sync_dest_udp_radioButton, ui->init_sync_async_udp_proto_radioButton },
            { ui->init_sync_dest_tcp_radioButton, ui->init_sync_async_tcp_proto_radioButton }, ui->init_sync_monitor_async_changes_checkBox };
        break;
    }
    f.name->setText(d->name());
    f.ip->setText(ip);
    f.port->setText(QString::number(d->port()));
    // One test covers three fields, because a page has either all of them or none.
    if (f.asyncIp) {
        f.asyncIp->setText(asyncIp);
        f.srcIp->setText(ip);
        f.asyncPort->setText(asyncPort);
    }
    // Protocol 1 is UDP and 0 is TCP; with any other value the buttons stay as they were.
    if (d->proto() == 1 || d->proto() == 0) {
        for (int i = 0; i < 2; ++i) {
            if (f.udp[i]) {
                // Exclusivity is lifted for the change, since the chosen button of a group refuses
                // to be unchecked, and is put back afterwards so that the pair works as a choice
                // again.
                f.udp[i]->setAutoExclusive(false);
                f.tcp[i]->setAutoExclusive(false);
                f.udp[i]->setChecked(udp);
                f.tcp[i]->setChecked(!udp);
                f.udp[i]->setAutoExclusive(true);
                f.tcp[i]->setAutoExclusive(true);
            }
        }
    }
    if (!f.monitor)
        return;
    if (monitorOff && m_entry) {
        const QSignalBlocker block(f.monitor);
        if (page == Level) {
            // Without a source address monitoring is switched off in the stored controls, not just
            // on screen. Volume and mute share the entry's device, so both are switched whichever
            // tab is in front.
            if (m_entry->levelVol())
                m_entry->levelVol()->setAsyncEnable(false);
            if (m_entry->levelMute())
                m_entry->levelMute()->setAsyncEnable(false);
        } else if (page == Sync && m_entry->syncControl()) {
            m_entry->syncControl()->setAsyncEnable(false);
        }
    } else if (!monitorOff) {
        f.monitor->setEnabled(true);
    }
}

void ActionConfigForm::onQscMode()
{
    // When the mode is already set, nothing is emitted and the menu is not marked as modified.
    if (!m_entry || m_entry->root()->menuMode() == MENU_MODE_QSC)
        return;
    m_entry->root()->onMenuMode(MENU_MODE_QSC);
    ui->action_stackedWidget->setCurrentIndex(0);
    emit QscMode();
    // m_entry is tested again because a receiver of the signal may have changed or cleared the
    // shown entry in the meantime.
    if (m_entry) {
        m_entry->root()->setModified(true);
        m_builder->menuChanged(m_builder->rootEntry());
    }
}

void ActionConfigForm::onThirdPartyMode()
{
    // Works like onQscMode, with sub-page 1 and its own signal.
    if (!m_entry || m_entry->root()->menuMode() == MENU_MODE_THIRD_PARTY)
        return;
    m_entry->root()->onMenuMode(MENU_MODE_THIRD_PARTY);
    ui->action_stackedWidget->setCurrentIndex(1);
    emit ThirdPartyMode();
    if (m_entry) {
        m_entry->root()->setModified(true);
        m_builder->menuChanged(m_builder->rootEntry());
    }
}

void ActionConfigForm::updateDestDeviceNameChanged(MenuEntry *entry, const QString &oldName, const QString &newName)
{
    // Without this test an empty old name would match each entry that has no device yet and give
    // it the new one.
    if (oldName.isEmpty() || !entry)
        return;
    for (uchar i = 0; i < entry->childCount(); ++i) {
        MenuEntry *c = entry->child(i);
        // Submenus are descended into and not renamed themselves. Other kinds of entry are
        // compared and renamed, but their children are not visited.
        if (c->entryType() == E::ENTRY_MENU)
            updateDestDeviceNameChanged(c, oldName, newName);
        else if (c->entryDstName() == oldName)
            c->onEntryDstName(newName);
    }
}

// ---- slots

#define GUARD                                                                                      \
    if (g_filling || !m_entry)                                                                     \
        return;

void ActionConfigForm::onThirdPartyCmdStrDataChanged()
{
    // Leaves the slot while a page is being filled or when no entry is shown. The macro contains a
    // bare return and its own semicolon, so it fits only void functions and stands as a statement
    // of its own.
    GUARD
    m_entry->onBinary(ui->third_party_control_vmcmdstr->Binary());
    m_entry->onBytes(ui->third_party_control_vmcmdstr->getBytes());
    refresh();
}

namespace {
void comboChoice(QComboBox *box, const QString &text, const QString &stored, ActionConfigForm *form)
{
    // Row 0 is the prompt and not a device. Picking it passes the stored name on, which keeps the
    // device and moves the box back to its row.
    form->onNewDevSelection(box->currentIndex() == 0 ? stored : text);
}
} // namespace

void ActionConfigForm::on_action_device_comboBox_currentIndexChanged(const QString &text)
{
    GUARD
    comboChoice(ui->action_device_comboBox, text, m_entry->entryDstName(), this);
}

void ActionConfigForm::on_level_vol_mute_dest_name_comboBox_currentIndexChanged(const QString &text)
{
    GUARD
    comboChoice(ui->level_vol_mute_dest_name_comboBox, text, m_entry->entryDstName(), this);
}

void ActionConfigForm::on_list_dest_name_comboBox_currentIndexChanged(const QString &text)
{
    // For a list item the name to fall back on is the one stored at the parent list.
    GUARD
    MenuEntry *p = m_entry->parentEntry();
    comboChoice(ui->list_dest_name_comboBox, text, p ? p->entryDstName() : QString(), this);
}

void ActionConfigForm::on_init_sync_dest_name_comboBox_currentIndexChanged(const QString &text)
{
    GUARD
    MenuEntry *p = m_entry->parentEntry();
    comboChoice(ui->init_sync_dest_name_comboBox, text, p ? p->entryDstName() : QString(), this);
}

void ActionConfigForm::on_qsc_type_comboBox_currentIndexChanged(int index)
{
    GUARD
    static const E::e_qsc_type kinds[] = { E::QSC_EVENT, E::QSC_SRC_SEL, E::QSC_SNAPSHOT };
    // A box that loses its rows reports index -1, so the index is checked before it is used on the
    // array.
    if (index >= 0 && index < 3)
        m_entry->onQscType(kinds[index]);
    updateQscTypeItems();
}

void ActionConfigForm::on_init_macro_delay_spinBox_valueChanged(int value)
{
    // The delay is written to the parent, so changing it while one command is shown changes it for
    // the whole macro.
    GUARD
    if (MenuEntry *p = m_entry->parentEntry())
        p->onInitMacroDelay(uint32_t(value));
    refresh();
}

void ActionConfigForm::on_inter_cmd_delay_spinBox_valueChanged(int value)
{
    GUARD
    if (MenuEntry *p = m_entry->parentEntry())
        p->onInterCmdDelay(uint32_t(value));
    refresh();
}

// Puts a variable c into the slot's own scope, so the slot can use the macro once and must not
// declare a c itself. An entry without a sync control ends the slot here.
#define SYNC_CONTROL                                                                               \
    GUARD                                                                                          \
    MenuControl *c = m_entry->syncControl();                                                       \
    if (!c)                                                                                        \
        return;

void ActionConfigForm::on_init_sync_config_min_vmcmdstr_dataChanged(VmCmdStr::s_Data data)
{
    SYNC_CONTROL
    if (c->inactive() == data.bytes)
        return;
    c->setInactive(data.bytes);
    refresh();
}

void ActionConfigForm::on_init_sync_config_max_vmcmdstr_dataChanged(VmCmdStr::s_Data data)
{
    SYNC_CONTROL
    if (c->active() == data.bytes)
        return;
    c->setActive(data.bytes);
    refresh();
}

// The flag belongs to the entry and not to its control, so it changes how the byte fields on the
// entry's other tabs are shown as well.
void ActionConfigForm::on_init_sync_set_binary_checkBox_clicked(bool checked)
{
    GUARD
    m_entry->onBinary(checked);
    refresh();
}

void ActionConfigForm::on_level_set_binary_checkBox_clicked(bool checked)
{
    GUARD
    m_entry->onBinary(checked);
    refresh();
}

void ActionConfigForm::on_init_sync_query_should_poll_checkBox_clicked(bool checked)
{
    SYNC_CONTROL
    ui->init_sync_query_poll_ms_lineEdit->setEnabled(checked);
    // The field is enabled before this test, so it follows the box even when the stored flag
    // already agrees.
    if (c->queryEnable() == checked)
        return;
    c->setQueryEnable(checked);
    refresh();
}

void ActionConfigForm::on_init_sync_query_poll_ms_lineEdit_editingFinished()
{
    SYNC_CONTROL
    int v = 0;
    // v is stored only after checkPoll accepts it; after a refusal the control keeps its old
    // interval.
    if (checkPoll(ui->init_sync_query_poll_ms_lineEdit, true, v))
        c->setPollMs(v);
}

void ActionConfigForm::on_init_sync_monitor_async_changes_checkBox_clicked(bool checked)
{
    SYNC_CONTROL
    if (c->asyncEnable() == checked)
        return;
    c->setAsyncEnable(checked);
    refresh();
}

// Expects c and data in scope. Equal bytes are not written again, but the refresh runs in either
// case. Getter and setter are passed separately and have to name the same field.
#define STORE_BYTES(getter, setter)                                                                \
    if (c->getter() != data.bytes)                                                                 \
        c->setter(data.bytes);                                                                     \
    refresh();

void ActionConfigForm::on_init_sync_query_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { SYNC_CONTROL STORE_BYTES(queryBytes, setQueryBytes) }
void ActionConfigForm::on_init_sync_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { SYNC_CONTROL STORE_BYTES(respQueryBytes, setRespQueryBytes) }
void ActionConfigForm::on_init_sync_async_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { SYNC_CONTROL STORE_BYTES(syncBytes, setSyncBytes) }

// The counterpart of SYNC_CONTROL for the level page; c is the volume or the mute control,
// depending on the front tab.
#define LEVEL_CONTROL                                                                              \
    GUARD                                                                                          \
    MenuControl *c = levelControl();                                                               \
    if (!c)                                                                                        \
        return;

void ActionConfigForm::storeRange(bool minimum, const VmCmdStr::s_Data &data)
{
    MenuControl *c = levelControl();
    if (!c)
        return;
    const bool volume = ui->levels_tabWidget->currentIndex() == 0;
    // A volume of type 1 takes its limits as numbers; in all other cases the bytes are stored as
    // state texts further down.
    if (volume && c->setterType() == 1) {
        const QString text = QString::fromLatin1(data.bytes);
        const double stored = minimum ? c->minParam() : c->maxParam();
        bool ok = false;
        const double value = text.toDouble(&ok);
        // These inputs return without a message. A lone "-" is the start of a negative number such
        // as "-12". An equal value, such as "5.0" when 5 is stored, leaves the typed text alone,
        // so that it can go on to "5.05".
        if (data.bytes.isEmpty() || (ok && value == stored) || text == QLatin1String("-"))
            return;
        if (!exact(QStringLiteral("[-]?\\d*\\.*\\d*"), text) || !ok) {
            VmCmdStr *editor = minimum ? ui->level_config_min_vmcmdstr : ui->level_config_max_vmcmdstr;
            reject(editor, QStringLiteral("invalid value must be an integer or float (can be negative)"));
            // The last good number goes back into the editor, and the guard keeps that from coming
            // in here again as a new edit.
            Filling f(g_filling);
            editor->onSetData(cmd(m_entry->binary(), number(stored).toLatin1()));
            return;
        }
        if (minimum)
            c->setMinParam(value);
        else
            c->setMaxParam(value);
        refresh();
        return;
    }
    if ((minimum ? c->inactive() : c->active()) == data.bytes)
        return;
    if (minimum)
        c->setInactive(data.bytes);
    else
        c->setActive(data.bytes);
    refresh();
}

void ActionConfigForm::on_level_config_min_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { GUARD storeRange(true, data); }
void ActionConfigForm::on_level_config_max_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { GUARD storeRange(false, data); }
void ActionConfigForm::on_level_config_alt_inactive_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(altInactive, setAltInactive) }
void ActionConfigForm::on_level_config_alt_active_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(altActive, setAltActive) }

void ActionConfigForm::checkStep()
{
    MenuControl *c = m_entry ? m_entry->levelVol() : nullptr;
    // A step exists only for a volume control with a numeric range, and its field is shown only
    // then. Otherwise this returns without a message and without a refresh.
    if (!c || ui->levels_tabWidget->currentIndex() != 0 || c->setterType() != 1)
        return;
    const QString text = ui->level_config_step_lineEdit->text();
    if (!exact(QStringLiteral("\\d*\\.*\\d*"), text)) {
        reject(ui->level_config_step_lineEdit, QStringLiteral("invalid value must be an positive integer or float"));
        return;
    }
    const double value = text.toDouble();
    // Steps below one hundredth count as zero: 0.004 * 100 is 0.4, which the cast cuts to 0, while
    // 0.02 gives 2 and is accepted.
    if (int(value * 100) == 0) {
        reject(ui->level_config_step_lineEdit, QStringLiteral("invalid value cannot be 0"));
        return;
    }
    c->setStepSize(value);
    refresh();
}

void ActionConfigForm::on_level_config_step_lineEdit_editingFinished() { GUARD checkStep(); }

void ActionConfigForm::on_level_config_precision_comboBox_currentIndexChanged(int index)
{
    LEVEL_CONTROL
    if (index >= 0)
        c->setParamDecPts(uchar(index));
    // Checks and stores the step text along with the new precision, and does the refresh when the
    // step is accepted.
    checkStep();
}

void ActionConfigForm::on_level_config_trim_en_checkBox_clicked()
{
    LEVEL_CONTROL
    c->setTrimEnable(ui->level_config_trim_en_checkBox->isChecked());
}

void ActionConfigForm::on_level_set_command_comboBox_currentIndexChanged(int index)
{
    GUARD
    if (m_entry->levelMute())
        m_entry->levelMute()->setSetterType(0);
    // Mute is held at type 0 and only volume takes the chosen type. The index test keeps out the
    // -1 of an empty box.
    if (m_entry->levelVol() && (index == 0 || index == 1))
        m_entry->levelVol()->setSetterType(index);
    refresh();
}

void ActionConfigForm::on_level_set_requires_ack_checkBox_clicked(bool checked)
{
    LEVEL_CONTROL
    if (c->ackEnable() == checked)
        return;
    c->setAckEnable(checked);
    refresh();
}

void ActionConfigForm::on_level_query_should_poll_checkBox_clicked(bool checked)
{
    LEVEL_CONTROL
    ui->level_query_poll_ms_lineEdit->setEnabled(checked);
    if (c->queryEnable() == checked)
        return;
    c->setQueryEnable(checked);
    refresh();
}

void ActionConfigForm::on_level_query_poll_ms_lineEdit_editingFinished()
{
    LEVEL_CONTROL
    int v = 0;
    if (checkPoll(ui->level_query_poll_ms_lineEdit, true, v))
        c->setPollMs(v);
}

void ActionConfigForm::on_level_monitor_async_changes_checkBox_clicked(bool checked)
{
    LEVEL_CONTROL
    if (c->asyncEnable() == checked)
        return;
    c->setAsyncEnable(checked);
    refresh();
}

void ActionConfigForm::on_level_set_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(setBytes, setSetBytes) }
void ActionConfigForm::on_level_set_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(respBytes, setRespBytes) }
void ActionConfigForm::on_level_query_cmd_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(queryBytes, setQueryBytes) }
void ActionConfigForm::on_level_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(respQueryBytes, setRespQueryBytes) }
void ActionConfigForm::on_level_async_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LEVEL_CONTROL STORE_BYTES(syncBytes, setSyncBytes) }

void ActionConfigForm::on_level_config_pre_lineEdit_editingFinished()
{
    // Empty text is not stored here. Removing the prefix is done by unticking its box, whose slot
    // stores an empty string. The suffix works the same way.
    LEVEL_CONTROL
    if (!ui->level_config_pre_lineEdit->text().isEmpty())
        c->setLevelPreStr(ui->level_config_pre_lineEdit->text());
    refresh();
}

void ActionConfigForm::on_level_config_post_lineEdit_editingFinished()
{
    LEVEL_CONTROL
    if (!ui->level_config_post_lineEdit->text().isEmpty())
        c->setLevelPostStr(ui->level_config_post_lineEdit->text());
    refresh();
}

void ActionConfigForm::on_level_value_en_checkBox_clicked(bool)
{
    LEVEL_CONTROL
    const bool on = ui->level_value_en_checkBox->isChecked();
    c->setFooterEnable(on ? 1 : 0);
    // Turning the value off also removes prefix and suffix. The two slots are called directly, as
    // if their boxes had been unticked.
    if (!on) {
        on_level_config_pre_en_checkBox_clicked(false);
        on_level_config_post_en_checkBox_clicked(false);
    }
    refresh();
}

void ActionConfigForm::on_level_config_pre_en_checkBox_clicked(bool checked)
{
    LEVEL_CONTROL
    ui->level_config_pre_en_checkBox->setChecked(checked);
    // Ticking stores nothing yet; it only moves the focus to the text field, whose text is stored
    // once editing ends.
    if (checked)
        ui->level_config_pre_lineEdit->setFocus();
    else
        c->setLevelPreStr(QString());
    refresh();
}

void ActionConfigForm::on_level_config_post_en_checkBox_clicked(bool checked)
{
    LEVEL_CONTROL
    ui->level_config_post_en_checkBox->setChecked(checked);
    if (checked)
        ui->level_config_post_lineEdit->setFocus();
    else
        c->setLevelPostStr(QString());
    refresh();
}

// The refresh is what swaps the shown pair between the normal and the ALT texts once the flag has
// changed.
void ActionConfigForm::on_level_set_override_states_checkBox_clicked() { LEVEL_CONTROL c->setSetAltResponse(ui->level_set_override_states_checkBox->isChecked()); refresh(); }
void ActionConfigForm::on_level_query_override_states_checkBox_clicked() { LEVEL_CONTROL c->setQueryAltResponse(ui->level_query_override_states_checkBox->isChecked()); refresh(); }
void ActionConfigForm::on_level_async_override_states_checkBox_clicked() { LEVEL_CONTROL c->setAsyncAltResponse(ui->level_async_override_states_checkBox->isChecked()); refresh(); }

// Here s and c belong to the parent list, so what a slot writes through them holds for the whole
// list. An item's own values are reached through m_entry->listItem(). Q_UNUSED covers the slots
// that need only s.
#define LIST_PARENT                                                                                \
    GUARD                                                                                          \
    MenuEntry *list = listParent();                                                                \
    if (!list)                                                                                     \
        return;                                                                                    \
    ListItem *s = list->listItem();                                                                \
    MenuControl *c = s->control();                                                                 \
    Q_UNUSED(c)

// The bytes are stored in the item but the binary flag in the list, so switching one item's editor
// to binary switches its siblings as well.
void ActionConfigForm::on_list_item_vmcmdstr_dataChanged(VmCmdStr::s_Data data)
{
    LIST_PARENT
    s->setListBinaryEn(data.binary);
    m_entry->listItem()->setListCmdValue(data.bytes);
    refresh();
}

void ActionConfigForm::on_list_item_alt_vmcmdstr_dataChanged(VmCmdStr::s_Data data)
{
    LIST_PARENT
    s->setListBinaryEn(data.binary);
    m_entry->listItem()->setListCmdAltValue(data.bytes);
    refresh();
}

void ActionConfigForm::on_list_set_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LIST_PARENT s->setListCmd(data.bytes); refresh(); }
void ActionConfigForm::on_list_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LIST_PARENT s->setListResp(data.bytes); refresh(); }
void ActionConfigForm::on_list_ack_en_checkBox_clicked(bool checked) { LIST_PARENT s->setListAckEn(checked); refresh(); }
void ActionConfigForm::on_list_query_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LIST_PARENT STORE_BYTES(queryBytes, setQueryBytes) }
void ActionConfigForm::on_list_query_ack_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LIST_PARENT STORE_BYTES(respQueryBytes, setRespQueryBytes) }
void ActionConfigForm::on_list_sync_vmcmdstr_dataChanged(VmCmdStr::s_Data data) { LIST_PARENT STORE_BYTES(syncBytes, setSyncBytes) }
void ActionConfigForm::on_list_async_should_poll_checkBox_clicked(bool checked) { LIST_PARENT c->setQueryEnable(checked); refresh(); }

void ActionConfigForm::on_list_async_poll_ms_lineEdit_editingFinished()
{
    LIST_PARENT
    int v = 0;
    // The digit pattern is skipped here. Text that is no number still fails, because toInt turns
    // it into 0, which is out of range.
    if (checkPoll(ui->list_async_poll_ms_lineEdit, false, v))
        c->setPollMs(v);
}

void ActionConfigForm::on_list_monitor_async_changes_checkBox_clicked(bool checked)
{
    LIST_PARENT
    ui->list_sync_vmcmdstr->setEnabled(checked);
    if (c->asyncEnable() == checked)
        return;
    c->setAsyncEnable(checked);
    refresh();
}

void ActionConfigForm::on_list_set_override_states_checkBox_clicked() { LIST_PARENT c->setSetAltResponse(ui->list_set_override_states_checkBox->isChecked()); refresh(); }
void ActionConfigForm::on_list_query_override_states_checkBox_clicked() { LIST_PARENT c->setQueryAltResponse(ui->list_query_override_states_checkBox->isChecked()); refresh(); }
void ActionConfigForm::on_list_async_override_states_checkBox_clicked() { LIST_PARENT c->setAsyncAltResponse(ui->list_async_override_states_checkBox->isChecked()); refresh(); }

// ---- checks

void ActionConfigForm::showInvalidEntry(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid entry"), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void ActionConfigForm::reject(QWidget *field, const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    // The message box takes the focus away, and a line edit then emits editingFinished, which
    // would run the same check and open a second box. Blocking both widgets prevents that.
    const bool fieldWas = field->blockSignals(true);
    const bool focusWas = focus ? focus->blockSignals(true) : false;
    showInvalidEntry(text);
    // Restored in reverse order on purpose. If the field has the focus, focusWas was read after
    // the first block and is true; putting back fieldWas last leaves the widget with its real
    // state.
    if (focus)
        focus->blockSignals(focusWas);
    field->blockSignals(fieldWas);
    field->setFocus(Qt::OtherFocusReason);
}

bool ActionConfigForm::checkPoll(QLineEdit *field, bool digitsOnly, int &value)
{
    const QString text = field->text();
    bool ok = true;
    if (digitsOnly)
        ok = exact(QStringLiteral("\\d*"), text);
    // Empty text passes the digit pattern, but toInt returns 0 for it, as it does for a number too
    // large for int, so both fail the range test. 99 is refused, 100 and 300000 are accepted.
    // value is written on failure too.
    value = text.toInt();
    if (!ok || value < 100 || value > 300000) {
        reject(field, pollText);
        return false;
    }
    return true;
}

// ---- query guard

bool ActionConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    // Static, so the state lasts between events and is shared by all forms: shown tells that a
    // query tab is visible, page is that tab, and incomplete is the result of its last check.
    static bool shown = false;
    static bool incomplete = false;
    static QObject *page = nullptr;

    auto warn = [this]() {
        // Both flags are cleared first, because exec handles events that come through this filter
        // again and could open a second warning. incomplete stays false until the next paint of
        // the tab works it out anew.
        incomplete = false;
        shown = false;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Incomplete Query"),
            QStringLiteral("Polling requires the Query & Ack to be filled in.\n\n"), QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        TavroWindows::centreOnWindow(&box, window());
        box.exec();
        shown = true;
    };

    // Ignoring the event and returning true keeps the window open after the warning.
    if (event->type() == QEvent::Close && shown && incomplete) {
        warn();
        event->ignore();
        return true;
    }
    // Events pass while a dialog or popup is open; otherwise a press on the OK button or in a
    // drop-down list would count as a press outside the tab.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return QWidget::eventFilter(watched, event);
    // Qt hands a mouse press to the native window object before the widget. That object is not
    // inside the tab, so even a press within the tab would look like one outside it.
    if (qstrcmp(watched->metaObject()->className(), "QWidgetWindow") == 0)
        return QWidget::eventFilter(watched, event);

    // The index found here is also used for polls, queries and acks, so the four arrays must keep
    // the order level, list, sync.
    QWidget *const pages[] = { ui->level_query_tab, ui->list_query_tab, ui->init_sync_query_tab };
    int which = -1;
    for (int i = 0; i < 3; ++i)
        if (watched == pages[i])
            which = i;
    if (which >= 0) {
        if (event->type() == QEvent::Show) {
            page = watched;
            shown = true;
        } else if (event->type() == QEvent::Hide) {
            shown = false;
            page = nullptr;
        } else if (shown && event->type() == QEvent::Paint) {
            QCheckBox *const polls[] = { ui->level_query_should_poll_checkBox, ui->list_async_should_poll_checkBox,
                ui->init_sync_query_should_poll_checkBox };
            VmCmdStr *const queries[] = { ui->level_query_cmd_vmcmdstr, ui->list_query_vmcmdstr, ui->init_sync_query_cmd_vmcmdstr };
            VmCmdStr *const acks[] = { ui->level_query_ack_vmcmdstr, ui->list_query_ack_vmcmdstr, ui->init_sync_query_ack_vmcmdstr };
            const bool queryEmpty = queries[which]->getBytes().isEmpty();
            // With polling on, one empty field is enough: a filled query and an empty reply give
            // true. With polling off the result is false, whatever the fields hold.
            incomplete = polls[which]->isChecked() && (queryEmpty || acks[which]->getBytes().isEmpty());
            // Only the level tab reports its state by signal; for the other two the flag has its
            // effect inside this filter.
            if (which == 0)
                emit block_close_event(incomplete);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress && shown && page) {
        bool inside = false;
        // Walks up from the pressed widget to see whether the tab is among its ancestors. The walk
        // starts at the parent, so a press on the tab itself is not found here and needs the extra
        // comparison below.
        for (QObject *o = watched->parent(); o; o = o->parent())
            if (o == page)
                inside = true;
        // Returning true swallows the press, so whatever was clicked, such as another tab or
        // entry, does not react and the query tab stays in front.
        if (!inside && watched != page && incomplete) {
            warn();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
