/*
 * Runs the EQ page of one channel: five band editors, their curves on a plot, and delayed sending.
 * An edit by dial, drag or wheel redraws the graphs and starts the band's timer; when it fires,
 * the band's values go out as a JSON object through uiChanged. Values from outside enter
 * onChanged, which sets the editors silently and leaves the redraw to a call of dspSumChanged.
 * select keeps at most one band active, and drags and the wheel act on that band. build must run
 * before the other methods, because it creates the editors, timers and graphs they use.
 */
#include "EqPage.h"

#include "DspBand.h"
#include "ui_AnalogInEqCh.h"
#include "ui_AnalogOutEqCh.h"
#include "VmDspEqPlot.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace DspForms {

namespace {

const QColor HpColor(255, 170, 0);
const QColor Peq1Color(11, 255, 255);
const QColor Peq2Color(255, 5, 222);
const QColor Peq3Color(0, 170, 255);
const QColor LpColor(85, 255, 0);

QColor translucent(QColor color)
{
    color.setAlpha(100);
    return color;
}

// A signal block for a scope that restores the previous state.
class BlockSignals
{
public:
    explicit BlockSignals(QObject *object)
        : m_object(object)
        , m_was(object->blockSignals(true))
    {
    }
    // Puts back the earlier state, so an inner block doesn't end an outer one.
    ~BlockSignals() { m_object->blockSignals(m_was); }

private:
    QObject *m_object;
    bool m_was;
};

void setSelected(QCPGraph *graph, bool on, int points)
{
    // The range's end is exclusive, so 0 to points covers the whole curve; an empty selection
    // clears the highlight.
    graph->setSelection(on ? QCPDataSelection(QCPDataRange(0, points)) : QCPDataSelection());
}

// A band's curve on its graph, or none while the band is off.
void showBand(QCPGraph *graph, const DspBand *band)
{
    // The true passed to setData says that the x values are already sorted, which holds because
    // they are the indexes.
    if (band->isBypassed())
        graph->data()->clear();
    else
        graph->setData(band->xData(), band->yData(), true);
}

} // namespace

EqPage::EqPage(QWidget *parent)
    : QWidget(parent)
{
}

void EqPage::build(VmDspEqPlot *plotWidget, QCheckBox *sum, QPushButton *reset, QLayout *const holders[5])
{
    plot = plotWidget;
    dsp_sum_checkBox = sum;
    dsp_reset_pushButton = reset;
    hpTimer = new QTimer(this);
    lpTimer = new QTimer(this);
    peq1Timer = new QTimer(this);
    peq2Timer = new QTimer(this);
    peq3Timer = new QTimer(this);

    hpBand = new DspBand(this);
    peq1Band = new DspBand(this);
    peq2Band = new DspBand(this);
    peq3Band = new DspBand(this);
    lpBand = new DspBand(this);
    // Same order as the holders: entry i goes into holders[i], so the caller must pass five
    // layouts in this sequence.
    const struct
    {
        DspBand *band;
        int type;
        const char *name;
        QColor color;
    } bands[] = { { hpBand, DspBand::HighPass, "High Pass", HpColor }, { peq1Band, DspBand::Peaking, "PEQ 1", Peq1Color },
        { peq2Band, DspBand::Peaking, "PEQ 2", Peq2Color }, { peq3Band, DspBand::Peaking, "PEQ 3", Peq3Color },
        { lpBand, DspBand::LowPass, "Low Pass", LpColor } };
    for (int i = 0; i < 5; ++i) {
        // The type must be set before resetDefaults computes the curves, since setType doesn't.
        bands[i].band->setType(bands[i].type);
        bands[i].band->setName(QString::fromLatin1(bands[i].name));
        bands[i].band->setColor(bands[i].color);
        holders[i]->addWidget(bands[i].band);
    }

    dsp_reset_pushButton->setDefault(false);
    dsp_reset_pushButton->setAutoDefault(false);

    // The timers repeat by default, so each of these slots stops its own timer first.
    connect(hpTimer, &QTimer::timeout, this, &EqPage::SendDspHighPass);
    connect(lpTimer, &QTimer::timeout, this, &EqPage::SendDspLowPass);
    connect(peq1Timer, &QTimer::timeout, this, &EqPage::SendDspPeq_1);
    connect(peq2Timer, &QTimer::timeout, this, &EqPage::SendDspPeq_2);
    connect(peq3Timer, &QTimer::timeout, this, &EqPage::SendDspPeq_3);

    resetDefaults();

    // The same length as a band's curve, so one index means one frequency in all arrays.
    const int n = int(hpBand->freqMax());
    sumX.resize(n);
    sumY.resize(n);
    baseX.resize(n);
    baseY.resize(n);

    // A flat line at the bottom of the scale; updateFilterGraphs uses it as the lower edge of the
    // filter fills.
    baseGraph = plot->addGraph();
    for (int i = 0; i < n; ++i) {
        baseX[i] = i;
        baseY[i] = VmDspEqPlot::MinDb;
    }
    baseGraph->setData(baseX, baseY, true);

    sumGraph = plot->addGraph();
    sumGraph->setPen(QPen(Qt::gray));
    sumGraph->setBrush(Qt::NoBrush);
    peq1Graph = plot->addGraph();
    peq2Graph = plot->addGraph();
    peq3Graph = plot->addGraph();
    hpGraph = plot->addGraph();
    lpGraph = plot->addGraph();
    const QPair<QCPGraph *, DspBand *> coloured[] = { { peq1Graph, peq1Band }, { peq2Graph, peq2Band },
        { peq3Graph, peq3Band }, { hpGraph, hpBand }, { lpGraph, lpBand } };
    for (const auto &g : coloured) {
        g.first->setPen(QPen(g.second->color()));
        g.first->setBrush(QBrush(translucent(g.second->color()), Qt::SolidPattern));
        g.first->selectionDecorator()->setPen(QPen(Qt::gray));
        g.first->selectionDecorator()->setBrush(QBrush(translucent(Qt::gray), Qt::SolidPattern));
    }
    m_graphs = { baseGraph, sumGraph, peq1Graph, peq2Graph, peq3Graph, hpGraph, lpGraph };

    if (auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerLog>())
        ticker->setSubTickCount(8);
    updateFilterGraphs();
    updatePeqGraphs();
    updateSumGraph();
    plot->replot();

    // Connected after the defaults are in place, so building the page starts no timer.
    connect(hpBand, &DspBand::uiChanged, this, &EqPage::dspHighPassChanged);
    connect(lpBand, &DspBand::uiChanged, this, &EqPage::dspLowPassChanged);
    connect(peq1Band, &DspBand::uiChanged, this, &EqPage::dspPeq1Changed);
    connect(peq2Band, &DspBand::uiChanged, this, &EqPage::dspPeq2Changed);
    connect(peq3Band, &DspBand::uiChanged, this, &EqPage::dspPeq3Changed);
    connect(dsp_reset_pushButton, &QPushButton::clicked, this, &EqPage::dspResetClicked);
    connect(dsp_sum_checkBox, &QCheckBox::clicked, this, &EqPage::dspSumChanged);
    connect(hpBand, &DspBand::activate, this, &EqPage::dspHighPass_SelectionChanged);
    connect(lpBand, &DspBand::activate, this, &EqPage::dspLowPass_SelectionChanged);
    connect(peq1Band, &DspBand::activate, this, &EqPage::dspPeq_1_SelectionChanged);
    connect(peq2Band, &DspBand::activate, this, &EqPage::dspPeq_2_SelectionChanged);
    connect(peq3Band, &DspBand::activate, this, &EqPage::dspPeq_3_SelectionChanged);
    // All five handlers get each translate signal; translate drops it for bands that aren't
    // active.
    connect(plot, &VmDspEqPlot::mouseTranslate, this, &EqPage::dspHighPass_translateMouse);
    connect(plot, &VmDspEqPlot::mouseTranslate, this, &EqPage::dspLowPass_translateMouse);
    connect(plot, &VmDspEqPlot::mouseTranslate, this, &EqPage::dspPeq_1_translateMouse);
    connect(plot, &VmDspEqPlot::mouseTranslate, this, &EqPage::dspPeq_2_translateMouse);
    connect(plot, &VmDspEqPlot::mouseTranslate, this, &EqPage::dspPeq_3_translateMouse);
    connect(plot, &VmDspEqPlot::mouseWheelChange, this, &EqPage::dspHighPass_MouseWheel);
    connect(plot, &VmDspEqPlot::mouseWheelChange, this, &EqPage::dspLowPass_MouseWheel);
    connect(plot, &VmDspEqPlot::mouseWheelChange, this, &EqPage::dspPeq_1_MouseWheel);
    connect(plot, &VmDspEqPlot::mouseWheelChange, this, &EqPage::dspPeq_2_MouseWheel);
    connect(plot, &VmDspEqPlot::mouseWheelChange, this, &EqPage::dspPeq_3_MouseWheel);
}

DspBand *EqPage::band(int id) const
{
    switch (id) {
    case LowPassId:
        return lpBand;
    case HighPassId:
        return hpBand;
    case Peq1Id:
        return peq1Band;
    case Peq1Id + 1:
        return peq2Band;
    case Peq1Id + 2:
        return peq3Band;
    default:
        return nullptr;
    }
}

QTimer *EqPage::timer(int id) const
{
    switch (id) {
    case LowPassId:
        return lpTimer;
    case HighPassId:
        return hpTimer;
    case Peq1Id:
        return peq1Timer;
    case Peq1Id + 1:
        return peq2Timer;
    case Peq1Id + 2:
        return peq3Timer;
    default:
        return nullptr;
    }
}

void EqPage::resetDefaults()
{
    const QPair<DspBand *, double> defaults[] = { { hpBand, 80.0 }, { peq1Band, 100.0 }, { peq2Band, 1000.0 },
        { peq3Band, 10000.0 }, { lpBand, 20000.0 } };
    for (const auto &d : defaults) {
        // With a gain of 0 dB a peaking band is flat whatever its frequency and Q.
        d.first->setGain(0.0);
        d.first->setFreq(d.second);
        d.first->setQ(1.0);
        // The setters don't promise a new curve, so it is computed here once all three values are
        // set.
        d.first->compute();
    }
    // The filter bands keep gain 0 and Q 1 from above, as their dials for these are out of reach.
    hpBand->hideGain();
    hpBand->hideQ();
    lpBand->hideGain();
    lpBand->hideQ();
}

// Band value objects

QPair<int, QVariant> EqPage::filterValue(int id, const DspBand *editor) const
{
    // enable is the reverse of the Bypass box, and the frequency is cut to whole Hz: 80.9 goes out
    // as 80.
    const QJsonObject value { { QStringLiteral("enable"), !editor->isBypassed() }, { QStringLiteral("mode"), QStringLiteral("12dB") },
        { QStringLiteral("freq"), int(std::trunc(editor->freq())) } };
    return { id, QVariant(value) };
}

QPair<int, QVariant> EqPage::peqValue(int idx) const
{
    // An idx other than 0 and 1 picks the third band, so SendDspPeq checks the range first.
    const DspBand *editor = idx == 0 ? peq1Band : idx == 1 ? peq2Band : peq3Band;
    const QJsonObject value { { QStringLiteral("enable"), !editor->isBypassed() }, { QStringLiteral("gain"), editor->gain() },
        { QStringLiteral("freq"), int(std::trunc(editor->freq())) }, { QStringLiteral("q"), editor->q() } };
    return { Peq1Id + idx, QVariant(value) };
}

void EqPage::onChanged(QPair<int, QVariant> change)
{
    const BlockSignals b(this);
    DspBand *editor = band(change.first);
    if (!editor)
        return;
    const QJsonObject value = change.second.toJsonObject();
    editor->onChanged({ 0, !value.value(QLatin1String("enable")).toBool() });
    if (change.first == LowPassId || change.first == HighPassId) {
        // toInt gives 0 for a number with a fraction, so the sender must supply whole Hz as
        // filterValue does.
        editor->onChanged({ 1, double(value.value(QLatin1String("freq")).toInt()) });
        return;
    }
    editor->onChanged({ 2, value.value(QLatin1String("gain")).toDouble() });
    editor->onChanged({ 1, double(value.value(QLatin1String("freq")).toInt()) });
    editor->onChanged({ 3, value.value(QLatin1String("q")).toDouble() });
}

void EqPage::onUiChanged(QPair<int, QVariant> change)
{
    // The value goes back into the editors first, so a dial at 1000.7 Hz shows the 1000 that is
    // sent.
    onChanged(change);
    emit uiChanged(change);
}

void EqPage::onEnable(bool on)
{
    setEnabled(on);
}

// Edits through the editors: redraw, then send the band 500 ms after its last edit.

void EqPage::edited(QTimer *timer, bool filter)
{
    if (filter)
        updateFilterGraphs();
    else
        updatePeqGraphs();
    updateSumGraph();
    plot->replot();
    // Starting a running timer restarts it: with 500 ms, edits at 0, 200 and 400 ms end in one
    // send at 900 ms.
    timer->start(SendDelayMs);
}

void EqPage::dspHighPassChanged(QPair<int, QVariant>)
{
    // The change itself is ignored, because the values are read from the editor when the timer
    // fires.
    edited(hpTimer, true);
}

void EqPage::dspLowPassChanged(QPair<int, QVariant>)
{
    edited(lpTimer, true);
}

void EqPage::dspPeq1Changed(QPair<int, QVariant>)
{
    edited(peq1Timer, false);
}

void EqPage::dspPeq2Changed(QPair<int, QVariant>)
{
    edited(peq2Timer, false);
}

void EqPage::dspPeq3Changed(QPair<int, QVariant>)
{
    edited(peq3Timer, false);
}

void EqPage::SendDspHighPass()
{
    // Also marks the band as sent, because flushPending takes an active timer as a waiting edit.
    hpTimer->stop();
    onUiChanged(filterValue(HighPassId, hpBand));
}

void EqPage::SendDspLowPass()
{
    lpTimer->stop();
    onUiChanged(filterValue(LowPassId, lpBand));
}

void EqPage::SendDspPeq(int idx)
{
    if (idx < 0 || idx > 2)
        return;
    onUiChanged(peqValue(idx));
}

void EqPage::SendDspPeq_1()
{
    peq1Timer->stop();
    SendDspPeq(0);
}

void EqPage::SendDspPeq_2()
{
    peq2Timer->stop();
    SendDspPeq(1);
}

void EqPage::SendDspPeq_3()
{
    peq3Timer->stop();
    SendDspPeq(2);
}

void EqPage::flushPending()
{
    // EqForm calls this on closing, so an edit made within the delay isn't lost. Bands without a
    // running timer have nothing waiting and are skipped.
    if (hpTimer->isActive())
        SendDspHighPass();
    if (peq1Timer->isActive())
        SendDspPeq_1();
    if (peq2Timer->isActive())
        SendDspPeq_2();
    if (peq3Timer->isActive())
        SendDspPeq_3();
    if (lpTimer->isActive())
        SendDspLowPass();
}

// Graphs

void EqPage::updateFilterGraphs()
{
    // In sum mode the single curves give way to the sum graph.
    if (dsp_sum_checkBox->isChecked()) {
        hpGraph->data()->clear();
        lpGraph->data()->clear();
        return;
    }
    for (const auto &g : { qMakePair(hpGraph, hpBand), qMakePair(lpGraph, lpBand) }) {
        showBand(g.first, g.second);
        // Fills down to the base line; without it QCustomPlot would fill towards the zero line.
        g.first->setChannelFillGraph(baseGraph);
    }
}

void EqPage::updatePeqGraphs()
{
    if (dsp_sum_checkBox->isChecked()) {
        peq1Graph->data()->clear();
        peq2Graph->data()->clear();
        peq3Graph->data()->clear();
        return;
    }
    // No base graph here, so boosts fill above 0 dB and cuts below it.
    showBand(peq1Graph, peq1Band);
    showBand(peq2Graph, peq2Band);
    showBand(peq3Graph, peq3Band);
}

void EqPage::updateSumGraph()
{
    // Curves in dB are added, which corresponds to filters in series: +6 dB and -2 dB make +4 dB.
    // With every band bypassed the sum is a flat 0 dB line.
    QVector<QVector<double>> curves;
    for (const DspBand *b : { peq1Band, peq2Band, peq3Band, hpBand, lpBand }) {
        if (!b->isBypassed())
            curves.append(b->yData());
    }
    const int n = sumY.size();
    for (int i = 0; i < n; ++i) {
        sumX[i] = i;
        double y = 0.0;
        for (const QVector<double> &c : qAsConst(curves))
            y += c.value(i);
        // Bounding comes after the adding, so a boost and a cut offset each other before the limit
        // applies.
        if (y < VmDspEqPlot::MinDb)
            y = VmDspEqPlot::MinDb;
        if (y > VmDspEqPlot::MaxDb)
            y = VmDspEqPlot::MaxDb;
        sumY[i] = y;
    }
    if (dsp_sum_checkBox->isChecked())
        sumGraph->setData(sumX, sumY, true);
    else
        sumGraph->data()->clear();
}

void EqPage::dspSumChanged()
{
    // Full redraw from the editors' present state; EqForm also calls it after loading a reply.
    updateFilterGraphs();
    updatePeqGraphs();
    updateSumGraph();
    plot->replot();
}

// Selection

void EqPage::clearSelection()
{
    const int n = sumY.size();
    for (DspBand *b : { hpBand, peq1Band, peq2Band, peq3Band, lpBand })
        b->setActive(false);
    for (QCPGraph *g : { peq1Graph, peq2Graph, peq3Graph, hpGraph, lpGraph })
        setSelected(g, false, n);
    dspSumChanged();
}

void EqPage::select(DspBand *editor, QCPGraph *graph, bool on)
{
    // Clearing first leaves at most one band active; with on false none remains active, which is
    // how a second right click deselects.
    clearSelection();
    const bool filter = editor == hpBand || editor == lpBand;
    if (!filter)
        editor->setBackgroundRole(QPalette::Light);
    editor->setActive(on);
    setSelected(graph, on, sumY.size());
    if (filter)
        updateFilterGraphs();
    else
        updatePeqGraphs();
    updateSumGraph();
    plot->replot();
}

void EqPage::dspHighPass_SelectionChanged(bool on)
{
    select(hpBand, hpGraph, on);
}

void EqPage::dspLowPass_SelectionChanged(bool on)
{
    select(lpBand, lpGraph, on);
}

void EqPage::dspPeq_1_SelectionChanged(bool on)
{
    select(peq1Band, peq1Graph, on);
}

void EqPage::dspPeq_2_SelectionChanged(bool on)
{
    select(peq2Band, peq2Graph, on);
}

void EqPage::dspPeq_3_SelectionChanged(bool on)
{
    select(peq3Band, peq3Graph, on);
}

// Drag and wheel on the plot move the selected band; its send follows as after a knob turn.

void EqPage::translate(DspBand *editor, QTimer *sendTimer, double x, double y)
{
    if (!editor->isActive())
        return;
    const bool filter = editor == hpBand || editor == lpBand;
    // Both are cut towards zero: 1234.7 Hz and -3.6 dB become 1234 and -3. A filter band keeps a
    // gain of 0, so dragging moves just its frequency.
    editor->onChanged({ 1, std::trunc(x) });
    editor->onChanged({ 2, filter ? 0.0 : std::trunc(y) });
    // The editor's onChanged is silent, so the redraw and the timer are started here.
    edited(sendTimer, filter);
}

void EqPage::wheel(DspBand *editor, QTimer *sendTimer, int delta)
{
    if (!editor->isActive())
        return;
    // One Q step per wheel event whatever the size of delta; 0 counts as up.
    editor->setQ(delta < 0 ? editor->q() - editor->qStepSize() : editor->q() + editor->qStepSize());
    editor->compute();
    edited(sendTimer, false);
}

void EqPage::dspHighPass_translateMouse(double x, double y)
{
    translate(hpBand, hpTimer, x, y);
}

void EqPage::dspLowPass_translateMouse(double x, double y)
{
    translate(lpBand, lpTimer, x, y);
}

void EqPage::dspPeq_1_translateMouse(double x, double y)
{
    translate(peq1Band, peq1Timer, x, y);
}

void EqPage::dspPeq_2_translateMouse(double x, double y)
{
    translate(peq2Band, peq2Timer, x, y);
}

void EqPage::dspPeq_3_translateMouse(double x, double y)
{
    translate(peq3Band, peq3Timer, x, y);
}

void EqPage::dspPeq_1_MouseWheel(int delta)
{
    wheel(peq1Band, peq1Timer, delta);
}

void EqPage::dspPeq_2_MouseWheel(int delta)
{
    wheel(peq2Band, peq2Timer, delta);
}

void EqPage::dspPeq_3_MouseWheel(int delta)
{
    wheel(peq3Band, peq3Timer, delta);
}

// The filter bands show no Q dial, so the wheel leaves them alone.
void EqPage::dspHighPass_MouseWheel(int) { }

void EqPage::dspLowPass_MouseWheel(int) { }

// Reset: the defaults of all five bands, sent at once.

void EqPage::dspResetClicked()
{
    for (QCPGraph *g : { sumGraph, peq1Graph, peq2Graph, peq3Graph, hpGraph, lpGraph })
        g->data()->clear();
    plot->replot();
    QList<QObject *> blocked { plot, hpBand, peq1Band, peq2Band, peq3Band, lpBand, dsp_sum_checkBox, dsp_reset_pushButton };
    // Without the block the new dial values could start the send timers. The setters inside
    // restore the blocked state, so the silence lasts until the loop below.
    for (QObject *o : qAsConst(blocked))
        o->blockSignals(true);
    resetDefaults();
    // Both filters off and the peaking bands on at 0 dB, which makes a flat response.
    hpBand->setBypass(true);
    peq1Band->setBypass(false);
    peq2Band->setBypass(false);
    peq3Band->setBypass(false);
    lpBand->setBypass(true);
    for (QObject *o : qAsConst(blocked))
        o->blockSignals(false);
    // The page itself isn't blocked, so these go out at once and not after the delay.
    SendDspHighPass();
    SendDspPeq(0);
    SendDspPeq(1);
    SendDspPeq(2);
    SendDspLowPass();
    updateFilterGraphs();
    updatePeqGraphs();
    updateSumGraph();
    plot->replot();
}

// The two pages: one body on two generated forms.

AnalogInEqCh::AnalogInEqCh(QWidget *parent)
    : EqPage(parent)
    , ui(new Ui::AnalogInEqCh)
{
    buildOn(ui);
}

AnalogInEqCh::~AnalogInEqCh()
{
    // Frees the struct of pointers; the widgets are children of the page.
    delete ui;
}

AnalogOutEqCh::AnalogOutEqCh(QWidget *parent)
    : EqPage(parent)
    , ui(new Ui::AnalogOutEqCh)
{
    buildOn(ui);
}

AnalogOutEqCh::~AnalogOutEqCh()
{
    delete ui;
}

} // namespace DspForms
