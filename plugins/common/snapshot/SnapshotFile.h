#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QXmlStreamWriter>

#include <functional>

// The XML frame of a panel's preset file:
//   SNAPSHOT_FILE { SNAPSHOT_INFO { FILE_VER PRODUCT_ID PRODUCT_NAME PRODUCT_MCU_VER }
//                   SNAPSHOT_DATA { the panel's own text elements } }
namespace TavroSnapshot {

struct Info
{
    QString fileVersion;
    QString productId;
    QString productName;
    QString mcuVersion;
};

// Writes the frame into out (emptied first): the declaration and SNAPSHOT_INFO at once,
// the panel's elements through element(), the closing tags in finish() or the destructor.
class Writer
{
public:
    Writer(QByteArray *out, const Info &info);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void element(const QString &name, const QString &text);
    // An element holding further elements, closed by endGroup().
    void beginGroup(const QString &name);
    void endGroup();
    void finish();

private:
    QXmlStreamWriter m_xml;
    bool m_finished = false;
};

// What a panel accepts: FILE_VER as a number at least fileVersion, PRODUCT_NAME exactly
// productName, PRODUCT_MCU_VER without its first character, read by toVersion, not below
// toVersion(minMcuVersion).
struct Requirements
{
    QString fileVersion;
    QString productName;
    QString minMcuVersion;
    std::function<quint32(const QString &)> toVersion;
    // Whether findings made before an XML error still count (else a malformed document fails).
    bool keepFindingsOnError = false;
};

// True when SNAPSHOT_INFO is present and all three findings hold; a malformed document fails
// unless the requirements keep what was found before the error.
bool checkInfo(const QByteArray &file, const Requirements &req);

// The key/value panels' rules: FILE_VER packed by toVersion (a.b read as a.b.0) at least
// fileVersion, PRODUCT_NAME one of productNames exactly, PRODUCT_MCU_VER "OFFLINE" or, without
// its first character, packed not below minMcuVersion. Each finding sticks once made; the
// document may break off after SNAPSHOT_INFO. Without toVersion no version is accepted.
struct PackedRequirements
{
    QString fileVersion;
    QStringList productNames;
    QString minMcuVersion;
    std::function<quint32(const QString &)> toVersion;
};

enum class InfoCheck
{
    Accepted,
    Corrupt, // no SNAPSHOT_INFO before the document ends or breaks
    Incompatible
};
InfoCheck checkPackedInfo(const QByteArray &file, const PackedRequirements &req);

using Element = QPair<QString, QString>;
// Every element closed after the start of SNAPSHOT_DATA, in document order, with its text
// (empty when it has none); found tells whether SNAPSHOT_DATA was there at all, complete
// whether the document then read to its end without an XML error.
QVector<Element> readData(const QByteArray &file, bool *found, bool *complete = nullptr);

// "V<major>.<minor>" of a version packed in three parts: major bits 31-24, minor bits 23-16;
// bits 15-0 are not written.
QString threePartMajorMinorText(quint32 version);

extern const char *const versionWarningTitle;
extern const char *const versionWarningText;
// The modal "Version Warning" box (no parent, one OK button).
void showVersionWarning();

// The document reads to its end as well-formed XML (an empty file does not).
bool isWellFormed(const QByteArray &file);

// The box for a preset file that the load refuses: a damaged document (cut short or not
// well-formed XML) gets the "Corrupt preset file" box, any other the "Version Warning".
void showRefusal(const QByteArray &file);

extern const char *const corruptFileTitle;
extern const char *const corruptFileText;
extern const char *const incompatibleFileTitle;
extern const char *const incompatibleFileText;
// A modal box without parent, one OK button, centred on the active window when there is one.
void showCentredMessage(const QString &title, const QString &text);

} // namespace TavroSnapshot
