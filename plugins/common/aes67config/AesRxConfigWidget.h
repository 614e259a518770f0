#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTableWidget>

class AES67_Page;
class AES67Stream;
class QLineEdit;
class VmLED;

// The RX channel table of the AES67 page: one row per RX channel, filled by dropping a
// stream channel from the host's stream tree. It edits its rows only; the page sends them.
class AesRxConfigWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit AesRxConfigWidget(QWidget *parent = nullptr);
    ~AesRxConfigWidget() override;

    void setRxChannelCount(quint8 count);
    quint8 rxChannelCount() const { return m_rxChannelCount; }
    void setPage(AES67_Page *page);
    void clearRow(int row);

    // Per-row data, index 0 = RX channel 1; the page reads and writes the values in place.
    QList<QPointer<AES67Stream>> rxStreams;
    QList<QLineEdit *> rxStreamNameEdits;
    QList<QLineEdit *> rxStreamChannelEdits;
    QList<QHostAddress *> rxAddresses;
    QList<quint16 *> rxPorts;
    QList<quint8 *> rxPayloadTypes;
    QList<quint8 *> rxBitDepths;
    QList<quint8 *> rxStreamChannelCounts;
    QList<VmLED *> rxStatusLeds;

signals:
    void rxStreamsChanged();

public slots:
    void handleClearRowButton();

protected:
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool processDrop(int row, int column, const QMimeData *data, Qt::DropAction action);
    void refreshRows();
    void freeRows();
    AES67Stream *acceptableStream(const QString &name) const;

    AES67_Page *m_page = nullptr;
    quint8 m_rxChannelCount = 0;
};
