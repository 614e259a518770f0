// The browse object's construction, socket limit and the browsers it keeps as the domain's
// flags and permission change. SAP only, so that nothing leaves the host.
#include <QtTest>

#include <net/if.h>

#include "dante/db_browse.h"
#include "dante/dcl_domain_core.h"

namespace {

// Runs a browse object against a domain core whose callbacks read the globals below, so a test
// changes the domain by writing those globals and then notifying the core. The test class gets a
// new environment and core from init() before each test function and data row, and cleanup() takes
// them down. Results are compared as plain numbers, 0 being success.
uint32_t mode = DCL_DOMAIN_MODE_HANDLER;
dcl_domain_info_t domain;
int restarts = 0;

uint32_t getMode(void *)
{
    return mode;
}

void getDomain(void *, dcl_domain_info_t *info)
{
    *info = domain;
}

// The id is the same 0xFF fill on each call, so two calls differ just in flags and permissions:
// (5, 1) lets the SAP browser run, while (1, 1) and (5, 0) do not.
void noDomain(uint32_t flags, uint32_t permissions)
{
    memset(domain.id.data, 0xFF, sizeof domain.id.data);
    domain.flags = flags;
    domain.permissions = permissions;
}

void onRestarted(db_browse_t *)
{
    ++restarts;
}

} // namespace

class TestBrowseObject : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void construction();
    void socketLimit_data();
    void socketLimit();
    void followsTheDomain();

private:
    aud_env_t *env = nullptr;
    dcl_domain_core core;
};

void TestBrowseObject::init()
{
    // The globals outlive a test function: construction() leaves mode at 1, and the domain and
    // restart count would carry over in the same way.
    mode = DCL_DOMAIN_MODE_HANDLER;
    noDomain(5, 1);
    restarts = 0;
    QCOMPARE(int(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env)), 0);
    // Zeroed first, so the operations not set here are null rather than stack garbage.
    dcl_domain_core_ops_t ops = {};
    ops.get_mode = getMode;
    ops.get_current_domain = getDomain;
    dcl_domain_core_init(&core, env, &ops);
}

void TestBrowseObject::cleanup()
{
    // The core was initialised with env, so it goes first.
    dcl_domain_core_release(&core);
    aud_env_delete(env);
}

void TestBrowseObject::construction()
{
    db_browse_t *b = nullptr;
    QCOMPARE(int(db_browse_new(nullptr, 0xFF, &b)), 3);
    // 0x100 is the first bit above the 0xFF that the later calls accept.
    QCOMPARE(int(db_browse_new_on_core(env, &core, 0x100, &b)), 3);
    QCOMPARE(int(db_browse_new_on_core(env, nullptr, 0xFF, &b)), 4);
    // Changed after the core was initialised; getMode() hands out the new value without another
    // init.
    mode = DCL_DOMAIN_MODE_NONE;
    QCOMPARE(int(db_browse_new_on_core(env, &core, 0xFF, &b)), 4);
    mode = 1;
    QCOMPARE(int(db_browse_new_on_core(env, &core, 0xFF, &b)), 0);
    QCOMPARE(db_browse_get_browsers(b), 0u);
    int context = 0;
    db_browse_set_context(b, &context);
    QCOMPARE(db_browse_get_context(b), static_cast<void *>(&context));
    QVERIFY(db_browse_get_network(b));
    db_browse_delete(b);
}

void TestBrowseObject::socketLimit_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("limit");
    QTest::addColumn<int>("result");
    // Each pair of rows straddles the smallest accepted limit: 8 for 0xFF, 7 for 0x3F and 2 for
    // 0x40 alone.
    QTest::newRow("all types, 7") << 0xFFu << 7u << 3;
    QTest::newRow("all types, 8") << 0xFFu << 8u << 0;
    QTest::newRow("no sap, 6") << 0x3Fu << 6u << 3;
    QTest::newRow("no sap, 7") << 0x3Fu << 7u << 0;
    QTest::newRow("sap only, 1") << 0x40u << 1u << 3;
    QTest::newRow("sap only, 2") << 0x40u << 2u << 0;
}

void TestBrowseObject::socketLimit()
{
    QFETCH(uint, mask);
    QFETCH(uint, limit);
    QFETCH(int, result);
    db_browse_t *b = nullptr;
    QCOMPARE(int(db_browse_new_on_core(env, &core, mask, &b)), 0);
    QCOMPARE(int(db_browse_set_socket_limit(b, limit)), result);
    db_browse_delete(b);
}

void TestBrowseObject::followsTheDomain()
{
    db_browse_t *b = nullptr;
    QCOMPARE(int(db_browse_new_on_core(env, &core, DB_BROWSE_TYPE_SAP, &b)), 0);
    db_browse_set_restarted_callback(b, onRestarted);
    db_browse_config_t config;
    db_browse_config_init(&config);
    config.interface_indexes[0] = if_nametoindex("lo");
    QCOMPARE(int(db_browse_start(b, &config)), 0);
    // A second start is refused with 5, and the running browser stays as it was.
    QCOMPARE(int(db_browse_start(b, &config)), 5);
    QCOMPARE(db_browse_get_browsers(b), uint32_t(DB_BROWSE_HAS_SAP));

    noDomain(5, 0); // browsing no longer permitted
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(db_browse_get_browsers(b), 0u);
    QCOMPARE(restarts, 1);

    noDomain(1, 1); // permitted again, but without SAP
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(db_browse_get_browsers(b), 0u);
    noDomain(5, 1);
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(db_browse_get_browsers(b), uint32_t(DB_BROWSE_HAS_SAP));
    // Counted from here because the steps above pin down just the first restart; what matters is
    // that an unchanged domain adds none.
    const int before = restarts;
    dcl_domain_core_notify_domain_changed(&core); // nothing new
    QCOMPARE(restarts, before);

    QCOMPARE(int(db_browse_stop(b)), 0);
    noDomain(1, 1);
    dcl_domain_core_notify_domain_changed(&core); // a stopped object does not follow
    // Stopping leaves the reported browsers as they were, so SAP still shows although the domain
    // now excludes it.
    QCOMPARE(db_browse_get_browsers(b), uint32_t(DB_BROWSE_HAS_SAP));
    db_browse_delete(b);
}

QTEST_GUILESS_MAIN(TestBrowseObject)
#include "tst_browse_object.moc"
