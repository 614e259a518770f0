/*
 * Declares a widget that edits one command string and exchanges it as a flag plus raw bytes. A
 * command comes in through onSetData() and goes out through dataChanged(), both carrying the same
 * s_Data value. The properties choose which parts are offered and how they are labelled, so the
 * widget can be set up from a form. Conversion between text and bytes belongs to cmdStrData, which
 * is only named here, so users of the widget need not include it.
 */
#pragma once

#include <QByteArray>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QWidget>

#if defined(VMCMDSTR_LIBRARY)
// The library's own build defines VMCMDSTR_LIBRARY to export the class; code that uses the library
// gets the import form.
#define VMCMDSTR_EXPORT Q_DECL_EXPORT
#else
#define VMCMDSTR_EXPORT Q_DECL_IMPORT
#endif

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class cmdStrData;

// Editor of one command string, as text or as space-separated hex bytes, with markers for a
// wildcard (0xE2) and two parameters (0xE3, 0xE4) and CR / LF endings.
class VMCMDSTR_EXPORT VmCmdStr : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE setName)
    Q_PROPERTY(bool showLCRLF READ showCRLF WRITE setShowCRLF)
    Q_PROPERTY(bool showBinary READ ShowBinary WRITE setShowBinary)
    Q_PROPERTY(bool Binary READ Binary WRITE setBinary)
    Q_PROPERTY(bool showWild READ ShowWild WRITE setShowWild)
    Q_PROPERTY(bool showParam1 READ ShowParam1 WRITE setShowParam1)
    Q_PROPERTY(bool showParam2 READ ShowParam2 WRITE setShowParam2)
    Q_PROPERTY(QString wildLabel READ wildLabel WRITE setWildLabel)
    Q_PROPERTY(QString param1Label READ param1Label WRITE setParam1Label)
    Q_PROPERTY(QString param2Label READ param2Label WRITE setParam2Label)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)

public:
    // Bytes and flag travel together because the bytes alone are ambiguous: cmdStrData reads E0 E2
    // as one literal byte in hex form, but has no such escape in text form.
    struct s_Data
    {
        bool binary = false;
        QByteArray bytes;
    };

    explicit VmCmdStr(QWidget *parent = nullptr);
    ~VmCmdStr() override;

    QByteArray getBytes() const;
    QString getString() const;
    bool getBinary() const;

    bool Binary() const;
    void setBinary(bool hex);

    void setShowBinary(bool show);
    bool ShowBinary() const;
    void setShowCRLF(bool show);
    bool showCRLF() const;
    void setShowWild(bool show);
    bool ShowWild() const;
    void setShowParam1(bool show);
    bool ShowParam1() const;
    void setShowParam2(bool show);
    bool ShowParam2() const;

    void setWildLabel(const QString &label);
    QString wildLabel() const;
    void setParam1Label(const QString &label);
    QString param1Label() const;
    void setParam2Label(const QString &label);
    QString param2Label() const;
    void setName(const QString &name);
    QString Name() const;
    void setLabelFont(const QFont &font);
    QFont labelFont() const;
    void setMaxLength(int length);
    int maxLength() const;

signals:
    void dataChanged(VmCmdStr::s_Data data);
    void parametersChanged();

public slots:
    void onSetData(VmCmdStr::s_Data data);

private slots:
    void onDataChanged();
    void onBinary();
    void onWild();
    void onParam1();
    void onParam2();
    void onEditChanged();
    void onCr();
    void onLf();

protected:
    // Qt calls this only for objects on which the filter was installed; returning true keeps the
    // event from the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void insertMarker(QChar marker);
    // Returns the group widget and hands the label and button back through the two pointer
    // references, so the caller can keep all three.
    QWidget *markerGroup(QLabel *&legend, QPushButton *&button, QChar marker);

    // Has no initialiser here, unlike the pointers below, so the constructor must set it.
    QWidget *m_parent;
    bool m_built = false;
    cmdStrData *m_data = nullptr;
    QString m_name;
    // All five optional parts start out shown.
    bool m_showCRLF = true;
    bool m_showBinary = true;
    bool m_showWild = true;
    bool m_showParam1 = true;
    bool m_showParam2 = true;
    QString m_wildLabel;
    QString m_param1Label;
    QString m_param2Label;
    QFont m_labelFont;
    // Same as the default limit of a QLineEdit.
    int m_maxLength = 32767;
    QCheckBox *m_hexBox = nullptr;
    QWidget *m_wildGroup = nullptr;
    QWidget *m_param1Group = nullptr;
    QWidget *m_param2Group = nullptr;
    QLabel *m_wildLegend = nullptr;
    QLabel *m_param1Legend = nullptr;
    QLabel *m_param2Legend = nullptr;
    QPushButton *m_wildButton = nullptr;
    QPushButton *m_param1Button = nullptr;
    QPushButton *m_param2Button = nullptr;
    QLineEdit *m_edit = nullptr;
    QWidget *m_crlfGroup = nullptr;
    QCheckBox *m_crBox = nullptr;
    QCheckBox *m_lfBox = nullptr;
    int m_cursor = 0;
};

// Lets the struct be held in a QVariant; it must stand outside the class, after the complete type.
Q_DECLARE_METATYPE(VmCmdStr::s_Data)
