/*
 * Shows the corner cell of a mixer table and turns clicks on its two buttons into the signals
 * uiReset and uiDefault.
 */
#include "CornerHeaderCell.h"
#include "ui_CornerHeaderCell.h"

#include "MixerCellPaint.h"

namespace DspForms {

CornerHeaderCell::CornerHeaderCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CornerHeaderCell)
{
    ui->setupUi(this);
    for (QPushButton *b : { ui->reset_pushButton, ui->default_pushButton }) {
        // Inside a dialog push buttons are auto-default, so Enter could otherwise press one of
        // them.
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    ui->default_pushButton->hide();
}

CornerHeaderCell::~CornerHeaderCell()
{
    delete ui;
}

void CornerHeaderCell::on_reset_pushButton_clicked()
{
    emit uiReset();
}

void CornerHeaderCell::on_default_pushButton_clicked()
{
    emit uiDefault();
}

void CornerHeaderCell::paintEvent(QPaintEvent *event)
{
    paintStyledWidget(this);
    QWidget::paintEvent(event);
}

} // namespace DspForms
