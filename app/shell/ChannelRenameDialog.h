#pragma once

#include <QDialog>

class QLineEdit;

// A small borderless box that takes a new name for one Dante channel.
class ChannelRenameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChannelRenameDialog(QWidget *parent = nullptr);

    QString newName() const { return m_newName; }
    QLineEdit *lineEdit() const { return m_lineEdit; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void handleEdit();

private:
    QLineEdit *m_lineEdit;
    QString m_newName;
    bool m_rejectedByKey = false;
};
