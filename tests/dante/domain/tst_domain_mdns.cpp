// Discovery of the domain manager by multicast DNS, inside the private test network.
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>

#include "dante/aud_platform.h"
#include "dante/dcl_domain_handler.h"

class TestDomainMdns : public QObject {
    Q_OBJECT

private slots:
    void discoveryFallsBackToMulticast()
    {
        QByteArray ifname = qgetenv("TESTNET_HOST_IF");
        QVERIFY2(!ifname.isEmpty(), "run by mdns_testnet.sh inside the test network");
        uint32_t index = if_nametoindex(ifname.constData());
        QVERIFY(index > 0);
        aud_env_t *env;
        dante_runtime_t *runtime;
        dcl_domain_handler *h;
        QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env), AUD_SUCCESS);
        QCOMPARE(dante_runtime_new(env, &runtime), AUD_SUCCESS);
        QCOMPARE(dcl_domain_handler_new(env, nullptr, nullptr, nullptr, &h), AUD_SUCCESS);
        aud_socket_address_t dns;
        aud_socket_address_from_string(&dns, AUD_FAMILY_IPV4, "192.0.2.2", 53);
        QCOMPARE(dcl_domain_handler_set_resolver(h, &dns, "tavro.test"), AUD_SUCCESS);
        QCOMPARE(dcl_domain_handler_start_discovery(h, &index), AUD_SUCCESS);
        QElapsedTimer guard;
        guard.start();
        while (dcl_domain_handler_get_state(h) != DCL_DOMAIN_STATE_DDM_FOUND && guard.elapsed() < 60000) {
            dante_sockets_t sockets;
            dante_sockets_clear(&sockets);
            aud_time_t timeout;
            dante_runtime_prepare_select(runtime, &sockets, &timeout);
            aud_time_t wait = {0, 100000};
            dante_sockets_select(&sockets, &wait);
            dante_runtime_process(runtime, &sockets);
        }
        QCOMPARE(dcl_domain_handler_get_state(h), int(DCL_DOMAIN_STATE_DDM_FOUND));
        const char *host;
        uint16_t port;
        QCOMPARE(dcl_domain_handler_get_ddm_address(h, &host, &port), AUD_SUCCESS);
        QCOMPARE(QString(host), QString("ddm.local"));
        QCOMPARE(int(port), 8443);
        dcl_domain_handler_delete(h);
        dante_runtime_delete(runtime);
        aud_env_delete(env);
    }
};

QTEST_GUILESS_MAIN(TestDomainMdns)
#include "tst_domain_mdns.moc"
