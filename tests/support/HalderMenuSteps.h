// The wall controller's menu builder page, driven as a user does: the main-menu screen switched
// on and two entries added through the "+" row as triggers, until the send button is enabled.
// The window is the panel's, in a menu mode, on its menu builder tab. The caller checks
// QTest::currentTestFailed() afterwards.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

inline void addTwoTriggers(QWidget *window)
{
    auto *table = window->findChild<QWidget *>("MenuBuilderForm")->findChild<QTableView *>("tableView");
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 5000);
    const auto clickCell = [table](int row, int column) {
        const QRect r = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    };
    clickCell(1, 0); // the "Menu Screen(s)" check box
    clickCell(1, 1); // into the main menu
    QTRY_COMPARE_WITH_TIMEOUT(window->findChild<QLineEdit *>("menu_lineEdit")->text(), QString("Menu Title"), 5000);
    for (int i = 0; i < 2; ++i) {
        clickCell(i, 0); // "+"
        clickCell(i, 1);
        QTest::mouseClick(window->findChild<QPushButton *>("action_pushButton"), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QPushButton *>("sync_to_dev_pushButton")->isEnabled(), 5000);
}
