#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QVariant>

class QTabWidget;

namespace DspForms {

class EqPage;

namespace Ui {
class AnalogInEqForm;
class AnalogOutEqForm;
}

// A non-modal dialog of one EQ page per channel in West tabs. It shows the window's stored
// reply of its block ("value": one object per channel with "hpf", "lpf" and "peq") and passes
// each page's change on as (channel, (id, value object)).
class EqForm : public QDialog
{
    Q_OBJECT
public:
    ~EqForm() override;

    QList<EqPage *> pageList() const { return pages; }
    QTabWidget *tabs() const { return m_tabs; }

signals:
    void close();
    void uiChanged(QPair<int, QPair<int, QVariant>> change);

public slots:
    void onUiChanged(QPair<int, QVariant> change);
    void onChanged(QPair<int, QPair<int, QVariant>> change);
    void onDataChanged();
    void onFlexIO(int ch, int type);
    void onEnableStrip(uchar ch, bool on);
    void onLevels(QByteArray levels);
    void reject() override;

protected:
    // inputSide: the flex tabs are enabled while their port works as an input.
    EqForm(const QJsonObject *reply, bool inputSide, QWidget *parent);
    void build(QTabWidget *tabWidget, uchar count, const QString &tabTitle);
    // Hides the dialog and deletes the pages, front first.
    void takePages();
    void closeEvent(QCloseEvent *event) override;

    virtual EqPage *newPage() = 0;

    QList<EqPage *> pages;
    const QJsonObject *dspReply;

private:
    void flushPages();

    QTabWidget *m_tabs = nullptr;
    bool m_inputSide;
};

// The EQ of the analog inputs: tabs "  In 1  " to "  In 4  ".
class AnalogInEqForm : public EqForm
{
    Q_OBJECT
public:
    AnalogInEqForm(uchar count, const QJsonObject *reply, QWidget *parent = nullptr);
    ~AnalogInEqForm() override;

protected:
    EqPage *newPage() override;

private:
    Ui::AnalogInEqForm *ui;
};

// The EQ of the analog (speaker) outputs: tabs "  SPK 1  " to "  SPK 4  ".
class AnalogOutEqForm : public EqForm
{
    Q_OBJECT
public:
    AnalogOutEqForm(uchar count, const QJsonObject *reply, QWidget *parent = nullptr);
    ~AnalogOutEqForm() override;

protected:
    EqPage *newPage() override;

private:
    Ui::AnalogOutEqForm *ui;
};

} // namespace DspForms
