/*
 * Shows a mixer column's two text lines over a background colour that is held as the widget's own
 * style sheet and painted in paintEvent.
 */
#include "HorizontalHeaderCell.h"
#include "ui_HorizontalHeaderCell.h"

#include "MixerCellPaint.h"

namespace DspForms {

HorizontalHeaderCell::HorizontalHeaderCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::HorizontalHeaderCell)
{
    ui->setupUi(this);
    setStyleSheet(QString());
}

HorizontalHeaderCell::~HorizontalHeaderCell()
{
    delete ui;
}

void HorizontalHeaderCell::setTitle(const QString &text)
{
    ui->label->setText(text);
}

void HorizontalHeaderCell::setSubTitle(const QString &text)
{
    ui->label_2->setText(text);
}

void HorizontalHeaderCell::setColor(const QColor &color)
{
    setStyleSheet(backgroundStyle(color));
}

void HorizontalHeaderCell::paintEvent(QPaintEvent *event)
{
    // Qt draws no style sheet background for a QWidget subclass unless its paintEvent does so.
    paintStyledWidget(this);
    QWidget::paintEvent(event);
}

} // namespace DspForms
