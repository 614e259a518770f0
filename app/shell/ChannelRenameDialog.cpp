/*
 * Edits a channel name in a single line edit and closes itself without any buttons. Finishing the
 * edit stores the text and accepts, while Escape is caught by an event filter on the line edit and
 * rejects. The caller reads newName() after an accepted result.
 */
#include "ChannelRenameDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

ChannelRenameDialog::ChannelRenameDialog(QWidget *parent)
    : QDialog(parent)
{
    resize(359, 44);
    setWindowTitle("Dialog");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(2);
    frame->setMidLineWidth(2);
    auto *frameLayout = new QHBoxLayout(frame);
    m_lineEdit = new QLineEdit(frame);
    m_lineEdit->setObjectName("lineEdit");
    m_lineEdit->setMaxLength(32);
    frameLayout->addWidget(m_lineEdit);
    layout->addWidget(frame);

    m_lineEdit->installEventFilter(this);
    setWindowModality(Qt::ApplicationModal);
    // editingFinished comes on Return and also on loss of focus, so clicking elsewhere accepts the
    // name too.
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &ChannelRenameDialog::handleEdit);
}

void ChannelRenameDialog::handleEdit()
{
    // Escape rejects first; the focus loss that follows must not turn it into an accept.
    if (m_rejectedByKey)
        return;
    m_newName = m_lineEdit->text();
    accept();
}

bool ChannelRenameDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Must be set before reject(), which hides the dialog and can take focus from the line
        // edit.
        m_rejectedByKey = true;
        reject();
    }
    return QDialog::eventFilter(watched, event);
}
