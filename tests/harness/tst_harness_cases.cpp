#include <QtTest>

#include <cstdlib>

// Cases whose outcome HARNESS_CASE chooses: "pass", "skip-some" (one function passes, the other's
// rows skip), "skip-each" (every function skips), "skip-all" (initTestCase skips), "fail", "crash".
class HarnessCases : public QObject
{
    Q_OBJECT

    static QByteArray mode() { return qgetenv("HARNESS_CASE"); }

private slots:
    void initTestCase()
    {
        if (mode() == "skip-all")
            QSKIP("skipped before the first case");
    }

    void first()
    {
        if (mode() == "skip-each")
            QSKIP("skipped");
        if (mode() == "fail")
            QFAIL("failed");
        if (mode() == "crash")
            std::abort();
    }

    void second_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void second()
    {
        QFETCH(int, n);
        if (mode() == "skip-each" || mode() == "skip-some")
            QSKIP("skipped");
        QVERIFY(n > 0);
    }
};

QTEST_GUILESS_MAIN(HarnessCases)
#include "tst_harness_cases.moc"
