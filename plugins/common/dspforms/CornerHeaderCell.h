#pragma once

#include <QWidget>

namespace DspForms {

namespace Ui {
class CornerHeaderCell;
}

// The top-left cell of a mixer table: "Clear", and a "Default" kept hidden.
class CornerHeaderCell : public QWidget
{
    Q_OBJECT
public:
    explicit CornerHeaderCell(QWidget *parent = nullptr);
    ~CornerHeaderCell() override;

signals:
    void uiReset();
    void uiDefault();

public slots:
    void on_reset_pushButton_clicked();
    void on_default_pushButton_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CornerHeaderCell *ui;
};

} // namespace DspForms
