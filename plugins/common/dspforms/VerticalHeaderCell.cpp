/*
 * Shows one title on a background colour, with the text kept in the form's label and the colour in
 * the cell's own style sheet.
 */
#include "VerticalHeaderCell.h"
#include "ui_VerticalHeaderCell.h"

#include "MixerCellPaint.h"

namespace DspForms {

VerticalHeaderCell::VerticalHeaderCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::VerticalHeaderCell)
{
    ui->setupUi(this);
    // Drops any style set on the cell by the form.
    setStyleSheet(QString());
}

VerticalHeaderCell::~VerticalHeaderCell()
{
    delete ui;
}

void VerticalHeaderCell::setTitle(const QString &text)
{
    ui->label->setText(text);
}

void VerticalHeaderCell::setColor(const QColor &color)
{
    setStyleSheet(backgroundStyle(color));
}

void VerticalHeaderCell::paintEvent(QPaintEvent *event)
{
    paintStyledWidget(this);
    QWidget::paintEvent(event);
}

} // namespace DspForms
