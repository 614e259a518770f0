#pragma once

#include <QPair>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QCPGraph;
class QLayout;
class QPushButton;
class QTimer;
class VmDspEqPlot;

namespace DspForms {

class DspBand;

namespace Ui {
class AnalogInEqCh;
class AnalogOutEqCh;
}

// One channel's EQ page: a high-pass, three parametric bands and a low-pass under a response
// plot. A band's change leaves as (id, value object) 500 ms after its last edit: 18 low-pass,
// 19 high-pass, 20 to 22 the parametric bands. The input and output pages share this body and
// differ only in their generated form.
class EqPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LowPassId = 18;
    static constexpr int HighPassId = 19;
    static constexpr int Peq1Id = 20;
    static constexpr int SendDelayMs = 500;

    // Sends the bands whose send timer runs now, so no edit is lost when the page goes.
    void flushPending();

    DspBand *band(int id) const;
    QTimer *timer(int id) const;
    QCPGraph *graph(int index) const { return m_graphs.value(index); }
    QVector<double> sumData() const { return sumY; }

signals:
    void uiChanged(QPair<int, QVariant> change);

public slots:
    void onChanged(QPair<int, QVariant> change);
    void onUiChanged(QPair<int, QVariant> change);
    void onEnable(bool on);
    void dspHighPassChanged(QPair<int, QVariant> change);
    void dspLowPassChanged(QPair<int, QVariant> change);
    void dspPeq1Changed(QPair<int, QVariant> change);
    void dspPeq2Changed(QPair<int, QVariant> change);
    void dspPeq3Changed(QPair<int, QVariant> change);
    void dspHighPass_SelectionChanged(bool on);
    void dspLowPass_SelectionChanged(bool on);
    void dspPeq_1_SelectionChanged(bool on);
    void dspPeq_2_SelectionChanged(bool on);
    void dspPeq_3_SelectionChanged(bool on);
    void dspHighPass_translateMouse(double x, double y);
    void dspLowPass_translateMouse(double x, double y);
    void dspPeq_1_translateMouse(double x, double y);
    void dspPeq_2_translateMouse(double x, double y);
    void dspPeq_3_translateMouse(double x, double y);
    void dspPeq_1_MouseWheel(int delta);
    void dspPeq_2_MouseWheel(int delta);
    void dspPeq_3_MouseWheel(int delta);
    void dspHighPass_MouseWheel(int delta);
    void dspLowPass_MouseWheel(int delta);
    void dspSumChanged();
    void dspResetClicked();
    void SendDspHighPass();
    void SendDspLowPass();
    void SendDspPeq(int idx);
    void SendDspPeq_1();
    void SendDspPeq_2();
    void SendDspPeq_3();

protected:
    explicit EqPage(QWidget *parent);
    // Builds the page on its generated form: the plot, the two buttons and the five band
    // holders' layouts, left to right.
    void build(VmDspEqPlot *plotWidget, QCheckBox *sum, QPushButton *reset, QLayout *const holders[5]);
    template <typename Form> void buildOn(Form *form)
    {
        form->setupUi(this);
        QLayout *const holders[5] = { form->verticalLayout_2, form->verticalLayout_3, form->verticalLayout_4,
            form->verticalLayout_5, form->verticalLayout_6 };
        build(form->vmdspeqplot, form->dsp_sum_checkBox, form->dsp_reset_pushButton, holders);
    }

private:
    void resetDefaults();
    void updateFilterGraphs();
    void updatePeqGraphs();
    void updateSumGraph();
    void clearSelection();
    void select(DspBand *editor, QCPGraph *graph, bool on);
    void translate(DspBand *editor, QTimer *sendTimer, double x, double y);
    void wheel(DspBand *editor, QTimer *sendTimer, int delta);
    void edited(QTimer *timer, bool filter);
    QPair<int, QVariant> filterValue(int id, const DspBand *editor) const;
    QPair<int, QVariant> peqValue(int idx) const;

protected:
    VmDspEqPlot *plot = nullptr;
    DspBand *hpBand = nullptr;
    DspBand *lpBand = nullptr;
    DspBand *peq1Band = nullptr;
    DspBand *peq2Band = nullptr;
    DspBand *peq3Band = nullptr;
    QCheckBox *dsp_sum_checkBox = nullptr;
    QPushButton *dsp_reset_pushButton = nullptr;
    QTimer *hpTimer = nullptr;
    QTimer *lpTimer = nullptr;
    QTimer *peq1Timer = nullptr;
    QTimer *peq2Timer = nullptr;
    QTimer *peq3Timer = nullptr;
    QCPGraph *baseGraph = nullptr;
    QCPGraph *sumGraph = nullptr;
    QCPGraph *peq1Graph = nullptr;
    QCPGraph *peq2Graph = nullptr;
    QCPGraph *peq3Graph = nullptr;
    QCPGraph *hpGraph = nullptr;
    QCPGraph *lpGraph = nullptr;
    QVector<double> sumX, sumY;
    QVector<double> baseX, baseY;

private:
    QList<QCPGraph *> m_graphs;
};

// The page of one analog input.
class AnalogInEqCh : public EqPage
{
    Q_OBJECT
public:
    explicit AnalogInEqCh(QWidget *parent = nullptr);
    ~AnalogInEqCh() override;

private:
    Ui::AnalogInEqCh *ui;
};

// The page of one analog output.
class AnalogOutEqCh : public EqPage
{
    Q_OBJECT
public:
    explicit AnalogOutEqCh(QWidget *parent = nullptr);
    ~AnalogOutEqCh() override;

private:
    Ui::AnalogOutEqCh *ui;
};

} // namespace DspForms
