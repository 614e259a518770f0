#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>

class RondelDev;
class RondelHost;

// The manifest "update.json" of a package: its header checked and read once, and the update
// steps turned into each device's plan.
class rdk_JsonParser : public QObject
{
    Q_OBJECT

public:
    // The parent is the updater window when there is one (package, log, force options).
    rdk_JsonParser(const QByteArray &manifest, QObject *parent = nullptr);

    bool isValid() const { return valid; }
    bool isCorrupt() const { return corrupt; }
    QString headerVersion() const { return headerVer; }
    QString productType() const { return prodType; }
    QString manufacturerId() const { return manufacturer; }
    QString productId() const { return prodId; }
    QString productVersion() const { return prodVer; }
    QString productName() const { return prodName; }
    QString warning() const { return warn; }
    QVariantList minDevVersions() const { return minVersions.toVariantList(); }
    QJsonArray imageEntry(const QString &key) const { return images.value(key).toArray(); }
    QJsonObject updateSection() const { return update; }

    void buildPlan(RondelDev *row);
    bool needsUpdate(RondelDev *row);
    bool stepNeeded(RondelDev *row, const QString &kind);

    // major.minor as (major mod 256) << 16 | (minor mod 256); missing or bad parts count 0.
    static quint32 versionNumber(const QString &text);

private:
    void log(const QString &line);
    bool wanted(const QString &kind);
    void addCommands(const QJsonArray &list);
    void addDanteImage(bool conmon);
    void addRecovery();
    void addUdpImageForMcu();
    void addMcu();
    void addImage(const QString &type, const QString &label, const QString &key);
    bool canExtract(const QJsonArray &entry);
    QString member(const QString &key) const { return imageEntry(key).at(1).toString(); }
    bool isUlvoX() const;

    RondelHost *host = nullptr;
    bool valid = false;
    bool corrupt = false;
    QString text;
    QJsonObject root;
    QJsonObject update;
    QString headerVer;
    QString prodType;
    QString manufacturer;
    QString prodId;
    QString prodVer;
    QString prodName;
    QString warn;
    QJsonObject images; // the nine image entries and four command lists by key
    QJsonArray minVersions;

    RondelDev *row = nullptr;
    bool commandsAdded = false;
    bool udpImageAdded = false;
    bool recoveryAdded = false;
};
