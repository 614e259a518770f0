// Discovery of the domain manager by multicast DNS, inside the private test network, and a
// sign-in to the address that multicast DNS gave for its host name, also after a new discovery
// failed to start.
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>

#include "../domain/DescriptorsWithheld.h"
#include "RuntimePump.h"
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
        QVERIFY(pumpRuntimeUntil(runtime, [h] { return dcl_domain_handler_get_state(h) == DCL_DOMAIN_STATE_DDM_FOUND; },
                                 100, 60000));
        const char *host;
        uint16_t port;
        QCOMPARE(dcl_domain_handler_get_ddm_address(h, &host, &port), AUD_SUCCESS);
        QCOMPARE(QString(host), QString("ddm.local"));
        QCOMPARE(int(port), 8443);

        // a new discovery that cannot start keeps the manager and the address found for it
        {
            DescriptorsWithheld withheld;
            QVERIFY(withheld.active());
            QVERIFY(dcl_domain_handler_start_discovery(h, &index) != AUD_SUCCESS);
        }
        QCOMPARE(dcl_domain_handler_get_state(h), int(DCL_DOMAIN_STATE_DDM_FOUND));

        // the system resolver does not know "ddm.local": sign-in uses the address found by
        // multicast DNS, for the login and for the TLS service
        QFile ca(qEnvironmentVariable("DDM_CERT_DIR") + "/root.pem");
        QVERIFY(ca.open(QIODevice::ReadOnly));
        QCOMPARE(dcl_domain_handler_set_trust(h, ca.readAll().constData(), nullptr), AUD_SUCCESS);
        QCOMPARE(dcl_domain_handler_connect(h, "admin", "secret"), AUD_SUCCESS);
        QVERIFY(pumpRuntimeUntil(runtime, [h] {
            const int state = dcl_domain_handler_get_state(h);
            return state == DCL_DOMAIN_STATE_CONNECTED || state == DCL_DOMAIN_STATE_DDM_FOUND;
        }, 100, 20000));
        QCOMPARE(dcl_domain_handler_get_state(h), int(DCL_DOMAIN_STATE_CONNECTED));
        aud_socket_address_t remote;
        QCOMPARE(dcl_domain_handler_get_endpoint(h, AUD_TRUE, &remote), AUD_SUCCESS);
        QCOMPARE(remote.inet.sin_addr.s_addr, inet_addr("192.0.2.2"));
        dcl_domain_handler_disconnect(h);
        dcl_domain_handler_delete(h);
        dante_runtime_delete(runtime);
        aud_env_delete(env);
    }
};

QTEST_GUILESS_MAIN(TestDomainMdns)
#include "tst_domain_mdns.moc"
