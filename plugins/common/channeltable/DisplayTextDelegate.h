#pragma once

#include <QStyledItemDelegate>

class ChannelTableHost;

// Edits display names (26 characters at most); the right row of a stereo pair shows
// " Stereo Mode: N/A" on black and offers no editor.
class DisplayTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DisplayTextDelegate(QObject *parent = nullptr, ChannelTableHost *host = nullptr);

    static constexpr int maxLength = 26;
    static const char *const stereoText;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
        const QModelIndex &index) const override;

public slots:
    void commitAndCloseEditor();

private:
    bool stereoRow(const QModelIndex &index) const;

    ChannelTableHost *window;
};
