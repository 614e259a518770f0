#include <QtTest>
class TstHalderEditor : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TstHalderEditor)
#include "tst_halder_editor.moc"
