/*
 * Holds one EQ page per channel and links the pages to a stored JSON reply. build creates the
 * pages through newPage and loads them; onDataChanged loads them again from the reply. A page's
 * change goes out with its channel, which is its index in the page list, and onChanged takes the
 * same shape back in. Closing by either route first sends edits still waiting on a page's timer.
 */
#include "EqForm.h"

#include "EqPage.h"
#include "ui_AnalogInEqForm.h"
#include "ui_AnalogOutEqForm.h"

#include <QCloseEvent>
#include <QJsonArray>
#include <QTabBar>
#include <QTabWidget>

namespace DspForms {

// Keeps the pointer to the reply, not a copy, so the object must still exist whenever
// onDataChanged is called.
EqForm::EqForm(const QJsonObject *reply, bool inputSide, QWidget *parent)
    : QDialog(parent)
    , dspReply(reply)
    , m_inputSide(inputSide)
{
}

EqForm::~EqForm() = default;

void EqForm::build(QTabWidget *tabWidget, uchar count, const QString &tabTitle)
{
    m_tabs = tabWidget;
    for (int i = 1; i <= count; ++i) {
        // newPage is virtual, so build belongs in the derived constructor; in EqForm's own it
        // couldn't reach the override.
        EqPage *page = newPage();
        pages.append(page);
        m_tabs->addTab(page, tabTitle.arg(i));
        connect(page, &EqPage::uiChanged, this, &EqForm::onUiChanged);
    }
    onDataChanged();
}

void EqForm::takePages()
{
    hide();
    while (!pages.isEmpty()) {
        EqPage *page = pages.takeFirst();
        disconnect(page, &EqPage::uiChanged, this, &EqForm::onUiChanged);
        delete page;
    }
}

void EqForm::onUiChanged(QPair<int, QVariant> change)
{
    // Without a page as sender the cast gives null, the index is -1 and nothing is sent.
    const int channel = pages.indexOf(qobject_cast<EqPage *>(sender()));
    if (channel >= 0)
        emit uiChanged({ channel, change });
}

void EqForm::onChanged(QPair<int, QPair<int, QVariant>> change)
{
    if (change.first >= 0 && change.first < pages.size())
        pages.at(change.first)->onChanged(change.second);
}

void EqForm::onDataChanged()
{
    if (!dspReply)
        return;
    const QJsonArray channels = dspReply->value(QLatin1String("value")).toArray();
    const int n = qMin(channels.size(), pages.size());
    for (int i = 0; i < n; ++i) {
        // A disabled page keeps what it shows.
        if (!pages.at(i)->isEnabled())
            continue;
        const QJsonObject channel = channels.at(i).toObject();
        const QJsonArray peq = channel.value(QLatin1String("peq")).toArray();
        onChanged({ i, { EqPage::LowPassId, QVariant(channel.value(QLatin1String("lpf")).toObject()) } });
        onChanged({ i, { EqPage::HighPassId, QVariant(channel.value(QLatin1String("hpf")).toObject()) } });
        // A missing entry becomes an empty object, which the page reads as a band switched off.
        for (int b = 0; b < 3; ++b)
            onChanged({ i, { EqPage::Peq1Id + b, QVariant(peq.at(b).toObject()) } });
        // onChanged sets just the editors, so the plot is redrawn once after all five bands.
        pages.at(i)->dspSumChanged();
    }
}

void EqForm::onFlexIO(int ch, int type)
{
    if (ch < 0 || ch >= m_tabs->count() || (type != 0 && type != 1))
        return;
    const bool input = type == 0;
    // On the input form type 0 enables the tab and type 1 disables it; on the output form it is
    // the reverse.
    const bool enable = input == m_inputSide;
    if (!enable && m_tabs->currentIndex() == ch)
        m_tabs->setCurrentIndex(0);
    const QString title = input ? QStringLiteral(" Flex In %1 ")
        : m_inputSide           ? QStringLiteral(" Flex out %1 ")
                                : QStringLiteral(" Flex Out %1 ");
    m_tabs->setTabText(ch, title.arg(ch + 1));
    // Only the tab's entry: the page keeps its own enabled state.
    m_tabs->tabBar()->setTabEnabled(ch, enable);
}

void EqForm::onEnableStrip(uchar ch, bool on)
{
    if (ch < pages.size())
        pages.at(ch)->onEnable(on);
}

void EqForm::onLevels(QByteArray) { }

void EqForm::flushPages()
{
    for (EqPage *page : qAsConst(pages))
        page->flushPending();
}

void EqForm::closeEvent(QCloseEvent *event)
{
    flushPages();
    emit close();
    // Closed as a plain window: QDialog's own handling would reject, and so emit close again.
    event->accept();
}

void EqForm::reject()
{
    flushPages();
    // QDialog::reject isn't called, so hiding is left to the receiver of this signal.
    emit close();
}

AnalogInEqForm::AnalogInEqForm(uchar count, const QJsonObject *reply, QWidget *parent)
    : EqForm(reply, true, parent)
    , ui(new Ui::AnalogInEqForm)
{
    ui->setupUi(this);
    build(ui->tabWidget, count, QStringLiteral("  In %1  "));
}

AnalogInEqForm::~AnalogInEqForm()
{
    takePages();
    delete ui;
}

EqPage *AnalogInEqForm::newPage()
{
    return new AnalogInEqCh(this);
}

AnalogOutEqForm::AnalogOutEqForm(uchar count, const QJsonObject *reply, QWidget *parent)
    : EqForm(reply, false, parent)
    , ui(new Ui::AnalogOutEqForm)
{
    ui->setupUi(this);
    build(ui->tabWidget, count, QStringLiteral("  SPK %1  "));
}

AnalogOutEqForm::~AnalogOutEqForm()
{
    takePages();
    delete ui;
}

EqPage *AnalogOutEqForm::newPage()
{
    return new AnalogOutEqCh(this);
}

} // namespace DspForms
