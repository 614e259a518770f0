#pragma once

#include <QPointer>
#include <QTableWidget>
#include <QVector>

class QLineEdit;
class QMimeData;
class OxlenAES67_Page;
class VmLED;

// The AES67 receive channels of the device, one row each: a mute box with the channel
// number, the assigned stream URI, a status light and a "Clear" button. A stream channel
// dropped on a row is assigned to that receive channel.
class OxlenAesRxConfigWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit OxlenAesRxConfigWidget(QWidget *parent = nullptr);

    void setChannelCount(int n);
    int channelCount() const { return m_count; }
    void setPage(OxlenAES67_Page *page) { m_page = page; }
    void clearRow(int row);
    // Row r's widgets; null outside the rows.
    QLineEdit *streamLineEdit(int row) const;
    VmLED *statusLed(int row) const;

    bool dropStreamChannel(int row, int column, const QMimeData *data, Qt::DropAction action);

signals:
    void rxUrisChanged();
    void rxStreamsChanged();

public slots:
    void handleClearRowButton();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    void fillRows();
    void relabelRows();
    void queueSet(const QByteArray &bytes);

    quint8 m_count = 0;
    QVector<QLineEdit *> m_lineEdits;
    QVector<VmLED *> m_leds;
    QPointer<OxlenAES67_Page> m_page;
};
