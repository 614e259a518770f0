/*
 * Connects the target table to the input fields for the selected target's addresses, ports,
 * protocol and type. A click on a row makes it the model's selection and loads its values into the
 * fields; the field slots then write each edit directly to that selected entry. Clicking the "+"
 * adds a target and opens its name for editing. After any change to the list or the selection,
 * onMenuChanged has to run, as it rebuilds the table, enables or clears the fields and selects the
 * row again.
 */
#include "DevicesBuilderForm.h"
#include "ui_DevicesBuilderForm.h"

#include "DevicelistBuilder.h"
#include "HalderDevList.h"
#include "NetSettings.h"

#include <QApplication>
#include <QHostAddress>
#include <QMessageBox>

using Halder::DevListEntry;

DevicesBuilderForm::DevicesBuilderForm(Halder::DevList *list, QWidget *parent)
    : QWidget(parent), ui(new Ui::DevicesBuilderForm), devList(list)
{
    qRegisterMetaType<DevListEntry *>("pDevListEntry");
    // setupUi also connects the on_ slots by object and signal name, so renaming a widget or slot
    // cuts the link without a compile error.
    ui->setupUi(this);
    model = new DevicelistBuilderModel(list);
    ui->tableView->setModel(model);
    onMenuChanged();
    ui->tableView->setItemDelegateForColumn(1, new DeviceNameEditDelegate(model, this));
    // The view's constructor linked only its default delegate, so the name column's delegate is
    // connected here to get the row selected again after an edit.
    connect(ui->tableView->itemDelegateForColumn(1), &QAbstractItemDelegate::closeEditor, ui->tableView,
        &DevicelistBuilderView::onNameEditorClose);
    ui->tableView->setColumnWidth(0, 32);
    ui->tableView->setColumnWidth(1, 232);
    ui->tableView->setShowGrid(false);
    ui->tableView->horizontalHeader()->hide();
    ui->tableView->verticalHeader()->hide();
    ui->tableView->setAlternatingRowColors(true);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->tableView->setFocusPolicy(Qt::ClickFocus);
    ui->remove_pushButton->setEnabled(false);
    connect(ui->tableView, &DevicelistBuilderView::itemClick, this, &DevicesBuilderForm::itemClicked);
    // Both signals come from inside the delegate's commit. Queued, they are handled once that has
    // returned and the old editor can be closed before a new edit or a focus change.
    connect(model, &DevicelistBuilderModel::editName, this, &DevicesBuilderForm::onEditName, Qt::QueuedConnection);
    connect(model, &DevicelistBuilderModel::editNameFinished, this, &DevicesBuilderForm::onEditNameFinished,
        Qt::QueuedConnection);
}

DevicesBuilderForm::~DevicesBuilderForm()
{
    disconnect(model, nullptr, this, nullptr);
    // The view is a child widget and outlives this destructor body, so it lets go of the model
    // before the model is deleted. ui is still needed for that and goes last.
    ui->tableView->setModel(nullptr);
    delete model;
    delete ui;
}

void DevicesBuilderForm::onMenuChanged()
{
    if (devList->count() == 0) {
        model->clearSelection();
        ui->tableView->clearSelection();
    }
    // Read before the rebuild and used again after it: the reset drops the view's selection, while
    // the model keeps its own.
    const bool selected = model->selectedEntry() != nullptr;
    if (!selected) {
        const bool was = blockSignals(true);
        for (QLineEdit *e : { ui->ctrl_ip_lineEdit, ui->ctrl_port_lineEdit, ui->async_ip_lineEdit, ui->async_port_lineEdit })
            e->clear();
        blockSignals(was);
    }
    for (QWidget *w : { static_cast<QWidget *>(ui->ctrl_ip_lineEdit), static_cast<QWidget *>(ui->ctrl_port_lineEdit),
             static_cast<QWidget *>(ui->async_ip_lineEdit), static_cast<QWidget *>(ui->async_port_lineEdit),
             static_cast<QWidget *>(ui->ctrl_udp_radioButton), static_cast<QWidget *>(ui->ctrl_tcp_radioButton) })
        w->setEnabled(selected);
    model->onMenuChanged();
    if (selected)
        ui->tableView->selectRow(model->selectedIndex().row());
}

void DevicesBuilderForm::itemClicked(QModelIndex idx)
{
    // The model is rebuilt in both branches, which deletes the item behind idx; from then on only
    // its row and column may be used.
    if (idx.row() < devList->count()) {
        itemDblClicked(idx);
    } else {
        model->clearSelection();
        ui->tableView->clearSelection();
        ui->remove_pushButton->setEnabled(false);
        onMenuChanged();
    }
    // Only column 0 of the "+" row adds a target; a click on its column 1 just clears the
    // selection. With three targets that is row 3, and the new target is expected to take that
    // same row.
    if (idx.isValid() && idx.column() == 0 && idx.row() == devList->count() && !devList->isFull()) {
        const int row = idx.row();
        devList->onAddDev(QString());
        onMenuChanged();
        ui->tableView->selectRow(row);
        itemDblClicked(model->index(row, 0));
        emit showTargetsTab();
        // Looked up only now, because itemDblClicked has rebuilt the model once more and older
        // indexes are stale.
        const QModelIndex name = model->index(row, 1);
        if (name.isValid())
            ui->tableView->edit(name);
    }
}

// Makes the row the selection and shows its values. Despite the name it also serves single clicks,
// through itemClicked. The selection is set first so that onMenuChanged at the end finds it and
// leaves the fields filled and enabled.
void DevicesBuilderForm::itemDblClicked(QModelIndex idx)
{
    model->onSelectionChanged(idx.row());
    ui->remove_pushButton->setEnabled(true);
    if (idx.isValid() && idx.row() < devList->count()) {
        if (DevListEntry *e = devList->entryAt(idx.row())) {
            // Without the blocker on the type box, setCurrentIndex would call its slot and write
            // to the entry while it is being displayed. The radio buttons need none, as setChecked
            // does not emit clicked.
            const QSignalBlocker b1(ui->ctrl_ip_lineEdit), b2(ui->ctrl_port_lineEdit), b3(ui->async_ip_lineEdit),
                b4(ui->async_port_lineEdit), b5(ui->dev_type_comboBox);
            // A null address and port 0 mean "not set" and are shown as empty fields.
            ui->ctrl_ip_lineEdit->setText(e->ip().isNull() ? QString() : e->ip().toString());
            ui->ctrl_port_lineEdit->setText(e->port() ? QString::number(e->port()) : QString());
            (e->proto() == 1 ? ui->ctrl_udp_radioButton : ui->ctrl_tcp_radioButton)->setChecked(true);
            ui->async_ip_lineEdit->setText(e->asyncIp().isNull() ? QString() : e->asyncIp().toString());
            ui->async_port_lineEdit->setText(e->asyncPort() ? QString::number(e->asyncPort()) : QString());
            ui->dev_type_comboBox->setCurrentIndex(e->type());
        }
    }
    onMenuChanged();
}

void DevicesBuilderForm::onEditName(QModelIndex idx)
{
    emit showTargetsTab();
    // The refused cell is found again by its row, always in the name column.
    ui->tableView->edit(model->index(idx.row(), 1));
}

void DevicesBuilderForm::onEditNameFinished() { ui->ctrl_ip_lineEdit->setFocus(); }

void DevicesBuilderForm::invalid(QLineEdit *edit, const QString &text)
{
    // Opening the box takes the focus away, which would make the field emit editingFinished again
    // and bring up a second box. Both the field and the focused widget are therefore silenced.
    QWidget *focus = QApplication::focusWidget();
    const bool editWas = edit->blockSignals(true);
    const bool focusWas = focus ? focus->blockSignals(true) : false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid entry"), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Restored in reverse order because both may be the same widget: focusWas is then true, from
    // the block just set on edit, and only the last call brings back the original state.
    if (focus)
        focus->blockSignals(focusWas);
    edit->blockSignals(editWas);
    edit->setFocus();
}

bool DevicesBuilderForm::checkIpAddress(QLineEdit *edit)
{
    // Plain dotted decimal only: the host-address parser also takes hex and octal parts and
    // blanks, and would store another address than the one shown.
    if (isValidIpText(edit->text(), false))
        return true;
    invalid(edit, QStringLiteral("Invalid IP address"));
    return false;
}

// On false the user has already been told and the focus is back in the field, so callers simply
// store nothing.
bool DevicesBuilderForm::checkPort(QLineEdit *edit)
{
    if (isValidPortText(edit->text()))
        return true;
    invalid(edit, QStringLiteral("Invalid port number"));
    return false;
}

void DevicesBuilderForm::on_ctrl_ip_lineEdit_editingFinished()
{
    DevListEntry *e = model->selectedEntry();
    // An empty field is passed over and the entry keeps its old address, unlike the async fields
    // below, where empty means "not set".
    if (!e || ui->ctrl_ip_lineEdit->text().isEmpty())
        return;
    if (checkIpAddress(ui->ctrl_ip_lineEdit))
        e->setIp(QHostAddress(ui->ctrl_ip_lineEdit->text()));
}

void DevicesBuilderForm::on_ctrl_port_lineEdit_editingFinished()
{
    DevListEntry *e = model->selectedEntry();
    if (!e || ui->ctrl_port_lineEdit->text().isEmpty())
        return;
    // The narrowing to 16 bits relies on the text having passed the port check just before.
    if (checkPort(ui->ctrl_port_lineEdit))
        e->setPort(quint16(ui->ctrl_port_lineEdit->text().toInt()));
}

void DevicesBuilderForm::on_async_ip_lineEdit_editingFinished()
{
    DevListEntry *e = model->selectedEntry();
    if (!e)
        return;
    // Clearing the field stores a null address, which itemDblClicked shows as empty again.
    if (ui->async_ip_lineEdit->text().isEmpty())
        e->setAsyncIp(QHostAddress());
    else if (checkIpAddress(ui->async_ip_lineEdit))
        e->setAsyncIp(QHostAddress(ui->async_ip_lineEdit->text()));
}

void DevicesBuilderForm::on_async_port_lineEdit_editingFinished()
{
    DevListEntry *e = model->selectedEntry();
    if (!e)
        return;
    // Port 0 is the stored form of an empty field.
    if (ui->async_port_lineEdit->text().isEmpty())
        e->setAsyncPort(0);
    else if (checkPort(ui->async_port_lineEdit))
        e->setAsyncPort(quint16(ui->async_port_lineEdit->text().toInt()));
}

void DevicesBuilderForm::on_ctrl_udp_radioButton_clicked(bool on)
{
    // Protocol 1 is UDP and 0 is TCP; the TCP button's slot writes the same two values the other
    // way round.
    if (DevListEntry *e = model->selectedEntry())
        e->setProto(on ? 1 : 0);
}

void DevicesBuilderForm::on_ctrl_tcp_radioButton_clicked(bool on)
{
    if (DevListEntry *e = model->selectedEntry())
        e->setProto(on ? 0 : 1);
}

void DevicesBuilderForm::on_dev_type_comboBox_currentIndexChanged(int index)
{
    // This signal also fires when code changes the index, so anything that only displays a type
    // has to block it.
    if (DevListEntry *e = model->selectedEntry())
        e->setType(index);
}

void DevicesBuilderForm::on_remove_pushButton_clicked()
{
    DevListEntry *e = model->selectedEntry();
    if (!e)
        return;
    // The target is removed by name, and e must not be used afterwards. Clearing the selection
    // before the refresh is what empties and disables the fields.
    devList->onDelDev(e->name());
    model->clearSelection();
    onMenuChanged();
}
