/*
 * Draws and edits the cells of its view, shutting off the second row of each stereo pair. Every
 * override asks stereoRow, which queries the host anew each time, so a change of pairing needs no
 * update here and shows at the next paint. Only the row decides, whatever the column.
 */
#include "DisplayTextDelegate.h"

#include <QLineEdit>
#include <QPainter>

#include "ChannelConfigTableWidget.h"

const char *const DisplayTextDelegate::stereoText = " Stereo Mode: N/A";

DisplayTextDelegate::DisplayTextDelegate(QObject *parent, ChannelTableHost *host)
    : QStyledItemDelegate(parent)
    , window(host)
{ }

bool DisplayTextDelegate::stereoRow(const QModelIndex &index) const
{
    // Rows count from 0, so 0 and 1 are a pair and 1 is shut off; without a host no row is.
    return window && window->stereoPairing() && (index.row() % 2) == 1;
}

void DisplayTextDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!stereoRow(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(0, 0, 0, 255), Qt::SolidPattern));
    painter->drawRect(option.rect);
    // Restoring first brings back the caller's pen; with NoPen the text would not be drawn.
    painter->restore();
    painter->drawText(option.rect, Qt::AlignVCenter | Qt::AlignJustify | Qt::TextWordWrap,
        QString::fromLatin1(stereoText));
}

QWidget *DisplayTextDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (stereoRow(index))
        return nullptr;
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    connect(edit, &QLineEdit::editingFinished, this, &DisplayTextDelegate::commitAndCloseEditor);
    return edit;
}

void DisplayTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (stereoRow(index) && edit)
        edit->setText(index.data(Qt::DisplayRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void DisplayTextDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (stereoRow(index) && edit)
        model->setData(index, edit->text(), Qt::EditRole);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void DisplayTextDelegate::commitAndCloseEditor()
{
    // sender() is null on a direct call, which then does nothing.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    // The commit must come first, while the editor still holds its text for setModelData.
    emit commitData(edit);
    emit closeEditor(edit);
}
