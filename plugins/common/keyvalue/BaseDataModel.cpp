/*
 * Keeps a panel's items by key and moves them to and from a preset document. Device and user
 * updates store a value the same way but raise different signals, so listeners can tell the two
 * sides apart. A load checks the header against snapshotRequirements, reads the whole data
 * section, and only then changes items, raising both signals for each one.
 */
#include "BaseDataModel.h"

#include "DataItem.h"
#include "TavroPlugin.h"
#include <QPointer>
#include "TavroPluginFactory.h"
#include "taDevice.h"
#include "taDevices.h"

BaseDataModel::BaseDataModel(QString fileVersion, TavroPlugin *plugin, QObject *parent)
    : QObject(parent)
    , m_fileVersion(fileVersion)
    , m_plugin(plugin)
{
}

BaseDataModel::~BaseDataModel()
{
    // The items are also QObject children of the model; deleting one takes it off the parent's
    // child list, so the base destructor does not delete it again.
    const QList<DataItem *> items = m_items.values();
    m_items.clear();
    qDeleteAll(items);
}

void BaseDataModel::addItem(QString key, QVariant value, bool inSnapshot)
{
    // The new item is in the table before the old one is deleted, so the key never leads to a
    // deleted item. Pointers obtained earlier from item() do become invalid.
    DataItem *old = m_items.value(key);
    m_items.insert(key, new DataItem(value, inSnapshot, this));
    delete old;
}

void BaseDataModel::setItemData(QString key, QVariant value)
{
    if (DataItem *it = m_items.value(key))
        it->setValue(value);
}

void BaseDataModel::devUpdateItemData(QString key, QVariant data)
{
    setItemData(key, data);
    emit DevDataChanged(key, data);
}

void BaseDataModel::uiUpdateItemData(QString key, QVariant data)
{
    // Stored before the signal, so a directly connected listener that reads the table finds the
    // new value.
    setItemData(key, data);
    emit UiDataChanged(key, data);
}

TavroSnapshot::Info BaseDataModel::snapshotInfo() const
{
    TavroSnapshot::Info info;
    info.fileVersion = m_fileVersion;
    TavroPluginFactory *factory = m_plugin ? m_plugin->factory() : nullptr;
    if (factory)
        info.productId = factory->productId();
    taDevice *device = m_plugin ? m_plugin->device() : nullptr;
    if (device) {
        info.productName = device->model();
        info.mcuVersion = device->deviceList()
            ? device->deviceList()->shortVersionToString(device->mcuVersion())
            : QStringLiteral("V") + taDevices::twoPartText(device->mcuVersion());
    } else {
        // The first model id is used offline; value(0) gives an empty text for an empty list,
        // where plain indexing would be out of range.
        info.productName = factory ? factory->modelIds().value(0) : QString();
        info.mcuVersion = QStringLiteral("OFFLINE");
    }
    return info;
}

void BaseDataModel::writeItems(TavroSnapshot::Writer &writer) const
{
    // QMap runs in key order, so the file lists its items sorted by key, not in the order they
    // were added.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.value()->inSnapshot())
            writer.element(it.key(), it.value()->value().toString());
    }
}

void BaseDataModel::saveSnapshot(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, snapshotInfo());
    writeItems(writer);
    writer.finish();
}

TavroSnapshot::PackedRequirements BaseDataModel::snapshotRequirements() const
{
    TavroSnapshot::PackedRequirements req;
    req.fileVersion = m_fileVersion;
    if (TavroPluginFactory *factory = m_plugin ? m_plugin->factory() : nullptr) {
        req.productNames = factory->modelIds();
        req.minMcuVersion = factory->minMcuVersion();
    }
    // The version texts are packed the way the bound device's list packs them; without a
    // device there is nothing to compare against and the file is refused.
    taDevice *device = m_plugin ? m_plugin->device() : nullptr;
    // The lambda holds a QPointer because it may be called after the list is gone; the version
    // then packs as 0.
    if (QPointer<taDevices> list = device ? device->deviceList() : nullptr)
        req.toVersion = [list](const QString &text) {
            return list ? list->shortVersionFromString(text) : 0u;
        };
    return req;
}

namespace {

void showCorruptFile()
{
    TavroSnapshot::showCentredMessage(QString::fromLatin1(TavroSnapshot::corruptFileTitle),
        QString::fromLatin1(TavroSnapshot::corruptFileText));
}

// The elements of SNAPSHOT_DATA; false when the document is damaged (cut short or not
// well-formed XML), before SNAPSHOT_DATA or inside it.
bool readWholeData(const QByteArray &bytes, QVector<TavroSnapshot::Element> &elements)
{
    bool found = false;
    bool complete = false;
    elements = TavroSnapshot::readData(bytes, &found, &complete);
    // A document without the section still passes when its XML is well-formed.
    return found ? complete : TavroSnapshot::isWellFormed(bytes);
}

} // namespace

bool BaseDataModel::checkSnapshotInfo(QByteArray bytes)
{
    // Accepted and corrupt files return inside the switch, so only an incompatible one reaches the
    // box below.
    switch (TavroSnapshot::checkPackedInfo(bytes, snapshotRequirements())) {
    case TavroSnapshot::InfoCheck::Accepted:
        return true;
    case TavroSnapshot::InfoCheck::Corrupt:
        showCorruptFile();
        return false;
    case TavroSnapshot::InfoCheck::Incompatible:
        break;
    }
    TavroSnapshot::showCentredMessage(QString::fromLatin1(TavroSnapshot::incompatibleFileTitle),
        QString::fromLatin1(TavroSnapshot::incompatibleFileText));
    return false;
}

bool BaseDataModel::acceptedSnapshotData(const QByteArray &bytes, QVector<TavroSnapshot::Element> &elements)
{
    if (!checkSnapshotInfo(bytes))
        return false;
    // Refused whole, not applied up to the break: a file damaged after a good header would
    // otherwise load as a success and leave the device half set.
    if (!readWholeData(bytes, elements)) {
        showCorruptFile();
        return false;
    }
    return true;
}

void BaseDataModel::applyItem(const QString &key, const QString &text)
{
    // The item's earlier type is lost: one added as the number 5 holds the string "5" after a
    // load, so readers must convert.
    const QVariant value(text);
    setItemData(key, value);
    emit DevDataChanged(key, value);
    // This is the signal BaseController listens to, so a loaded value takes the same way as one
    // changed by the user.
    emit UiDataChanged(key, value);
}

void BaseDataModel::applyItems(const QVector<TavroSnapshot::Element> &elements)
{
    for (const TavroSnapshot::Element &e : elements) {
        // Unknown names are skipped, and items the file does not name keep their values. A key
        // that occurs twice is applied twice, and the later value stays.
        if (m_items.contains(e.first))
            applyItem(e.first, e.second);
    }
}

bool BaseDataModel::applySnapshotData(const QByteArray &bytes)
{
    QVector<TavroSnapshot::Element> elements;
    // The header is not checked here; a caller that needs that runs checkSnapshotInfo first.
    if (!readWholeData(bytes, elements))
        return false;
    applyItems(elements);
    return true;
}

bool BaseDataModel::loadSnapshot(QByteArray bytes, bool suppressSync)
{
    Q_UNUSED(suppressSync)
    QVector<TavroSnapshot::Element> elements;
    // By the time this returns false, the user has already been shown the matching box.
    if (!acceptedSnapshotData(bytes, elements))
        return false;
    applyItems(elements);
    return true;
}
