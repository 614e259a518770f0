#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include "SnapshotFile.h"

class DataItem;
class TavroPlugin;

// The parameter table between a panel's window and its controller, with two update paths
// (device side and user side) kept apart, and the panel's preset file.
class BaseDataModel : public QObject
{
    Q_OBJECT

public:
    BaseDataModel(QString fileVersion, TavroPlugin *plugin, QObject *parent = nullptr);
    ~BaseDataModel() override;

    // Clears out and writes the preset document into it.
    virtual void saveSnapshot(QByteArray &out);
    // The header check, then the data; false when either refuses the file, which then changes
    // nothing. suppressSync is for subclasses.
    virtual bool loadSnapshot(QByteArray bytes, bool suppressSync);

    // Replaces an item of the same key; emits nothing.
    void addItem(QString key, QVariant value, bool inSnapshot);
    bool contains(QString key) const { return m_items.contains(key); }
    DataItem *item(QString key) const { return m_items.value(key); }
    QStringList keys() const { return m_items.keys(); }
    // Stores the value when the key is held; never emits.
    void setItemData(QString key, QVariant value);

    // Shows the corrupt-file or incompatible-file box when it refuses.
    bool checkSnapshotInfo(QByteArray bytes);
    // The data of an accepted file: every element of SNAPSHOT_DATA named by a key, in document
    // order, stored as text and raised as DevDataChanged, then UiDataChanged. A damaged document
    // is applied not at all: false, without a box.
    bool applySnapshotData(const QByteArray &bytes);

    QString fileVersion() const { return m_fileVersion; }
    TavroPlugin *plugin() const { return m_plugin; }

signals:
    void DevDataChanged(QString key, QVariant data);
    void UiDataChanged(QString key, QVariant data);

public slots:
    // Both emit also for keys the table does not hold.
    void devUpdateItemData(QString key, QVariant data);
    void uiUpdateItemData(QString key, QVariant data);

protected:
    // For subclasses that write or check further elements on the same frame.
    TavroSnapshot::Info snapshotInfo() const;
    void writeItems(TavroSnapshot::Writer &writer) const;
    TavroSnapshot::PackedRequirements snapshotRequirements() const;
    // The header check, then the elements of SNAPSHOT_DATA in document order; false with the
    // check's box, or with the corrupt-file box for a damaged document.
    bool acceptedSnapshotData(const QByteArray &bytes, QVector<TavroSnapshot::Element> &elements);
    // One element of a loaded file: stored as text, then DevDataChanged and UiDataChanged.
    void applyItem(const QString &key, const QString &text);

private:
    void applyItems(const QVector<TavroSnapshot::Element> &elements);

    QString m_fileVersion;
    TavroPlugin *m_plugin;
    QMap<QString, DataItem *> m_items;
};
