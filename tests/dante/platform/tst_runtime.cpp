/*
 * Exercises three layers of the runtime: the growable byte buffer, the domain core with its
 * listeners, and the library object that owns an environment, a runtime and a core. The buffer
 * test carries one buffer through a chain of edits, so a step relies on the bytes and capacity
 * left by the one before. The domain test feeds a core from a fixture through callbacks, changes
 * the fixture, calls a notify function and reads back the events that the handler recorded. The
 * library test creates two objects and watches when the shared platform starts and stops.
 */
#include <QtTest>

#include "support.h"
#include "tst_dante_platform.h"

// Expected contents follow from the previous edits: "abcxy" gains '-' at 1 to become "a-bcxy", and
// erasing 2 bytes at 3 removes "cx", leaving "a-by". Moving or dropping a step changes the later
// expectations.
void TestDantePlatform::bufferOperations()
{
    aud_buffer_t *b = aud_buffer_new();
    QVERIFY(b);
    QCOMPARE(b->ops, &aud_buffer_ops);
    QVERIFY(b->ops->is_null(b));
    QCOMPARE(b->ops->insert(b, 0, "abc", 3), 1);
    QCOMPARE(aud_buffer_get_capacity(b), 3u); // grows to exactly what is needed
    QCOMPARE(aud_buffer_insert(b, 99, "xy", 2), 1); // past the end appends
    QCOMPARE(QByteArray(reinterpret_cast<char *>(aud_buffer_at(b, 0)), int(aud_buffer_get_size(b))), QByteArray("abcxy"));
    QCOMPARE(aud_buffer_insert_byte(b, 1, '-'), 1);
    aud_buffer_erase(b, 3, 2);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(aud_buffer_at(b, 0)), int(aud_buffer_get_size(b))), QByteArray("a-by"));
    // Dropping the first byte leaves "-by"; the erase at 2 then asks for 100 bytes but finds only
    // "y".
    aud_buffer_erase_byte(b, 0);
    aud_buffer_erase(b, 2, 100); // clamped to the end
    QCOMPARE(QByteArray(reinterpret_cast<char *>(aud_buffer_at(b, 0)), int(aud_buffer_get_size(b))), QByteArray("-b"));

    QCOMPARE(aud_buffer_reserve(b, 8), 1);
    QCOMPARE(aud_buffer_get_capacity(b), 8u);
    QCOMPARE(aud_buffer_assign(b, "12345", 5), 1); // capacity 8 differs: freed and made exactly 5
    QCOMPARE(aud_buffer_get_capacity(b), 5u);
    QCOMPARE(aud_buffer_get_size(b), 5u);
    QCOMPARE(aud_buffer_assign(b, "abcde", 5), 1); // same capacity: reused
    QCOMPARE(aud_buffer_get_capacity(b), 5u);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(aud_buffer_at(b, 0)), 5), QByteArray("abcde"));

    QCOMPARE(aud_buffer_resize(b, 12), 1);
    QCOMPARE(aud_buffer_get_capacity(b), 12u);
    // Resizing down alters the size; the explicit shrink is what brings the capacity from 12 to 2.
    QCOMPARE(aud_buffer_resize(b, 2), 1);
    QCOMPARE(aud_buffer_shrink(b), 1);
    QCOMPARE(aud_buffer_get_capacity(b), 2u);
    // Shrinking an empty buffer releases its storage altogether, so the buffer is null again as it
    // was when new.
    aud_buffer_resize(b, 0);
    QCOMPARE(aud_buffer_shrink(b), 1);
    QVERIFY(aud_buffer_is_null(b));
    aud_buffer_insert(b, 0, "q", 1);
    aud_buffer_clear(b);
    QCOMPARE(aud_buffer_get_size(b), 0u);
    QCOMPARE(aud_buffer_get_capacity(b), 0u);
    // Deletion takes the address of the pointer and sets it to null, here reached through the ops
    // table and below by a direct call.
    b->ops->delete_buffer(&b);
    QVERIFY(!b);

    // A buffer set up with init lives in the caller's storage, so the struct can still be
    // inspected after delete has released its data.
    aud_buffer_t local;
    aud_buffer_init(&local);
    aud_buffer_assign(&local, "zz", 2);
    aud_buffer_t *lp = &local;
    aud_buffer_delete(&lp); // frees the data only
    QVERIFY(!lp);
    QVERIFY(aud_buffer_is_null(&local));
}

namespace {
// Stands in for the source of domain state: the callbacks read current and connection at call
// time, so a test edits these and then notifies the core. events collects "listener id:event
// number" strings in delivery order.
struct CoreFixture {
    dcl_domain_info_t current;
    uint32_t connection = 1;
    QStringList events;
    dcl_domain_listener *deleteInHandler = nullptr;
};
// The event handler's signature has no context argument, so it reaches the fixture through this
// pointer. It must be set before a listener can be notified.
CoreFixture *g_core = nullptr;

void currentDomain(void *context, dcl_domain_info_t *info)
{
    *info = static_cast<CoreFixture *>(context)->current;
}

uint32_t connectionState(void *context)
{
    return static_cast<CoreFixture *>(context)->connection;
}

uint32_t modeManaged(void *)
{
    return DCL_DOMAIN_MODE_HANDLER;
}

// Recording comes before the optional delete because the id is read from the listener itself.
void onDomainEvent(dcl_domain_listener *l, const dcl_domain_event_t *e)
{
    g_core->events << QString("%1:%2").arg(l->id).arg(e->event);
    if (g_core->deleteInHandler == l)
        dcl_domain_listener_delete(l);
}
} // namespace

void TestDantePlatform::domainCoreListeners()
{
    aud_env_t *env = nullptr;
    aud_env_new(0, &env);
    CoreFixture fx;
    g_core = &fx;
    // Sixteen 0xFF bytes are the ad hoc domain id, so the core starts outside a managed domain.
    memset(fx.current.id.data, 0xFF, 16);
    fx.current.permissions = 0x1FFFFFFF;
    fx.current.flags = 5;
    // Initialisers are positional: the context comes first, then the hooks, two of which stay
    // null. A change in the struct's field order would silently shift them.
    dcl_domain_core_ops_t ops = {&fx, modeManaged, nullptr, currentDomain, nullptr, connectionState};
    dcl_domain_core core;
    QCOMPARE(dcl_domain_core_init(&core, env, &ops), aud_error_t(AUD_SUCCESS));
    QCOMPARE(dcl_env_get_core(env), &core);
    QCOMPARE(dcl_domain_core_init(nullptr, env, &ops), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    dcl_domain_listener *a = dcl_domain_listener_new(&core, &fx, onDomainEvent, nullptr);
    dcl_domain_listener *b = dcl_domain_listener_new(&core, &fx, onDomainEvent, nullptr);
    dcl_domain_listener *c = dcl_domain_listener_new(&core, &fx, onDomainEvent, nullptr);
    QVERIFY(a && b && c);
    QCOMPARE(a->id, uint16_t(2)); // 0 and 1 are never handed out
    QCOMPARE(b->id, uint16_t(3));
    QCOMPARE(dcl_domain_listener_get_mode(a), uint32_t(DCL_DOMAIN_MODE_HANDLER));
    QCOMPARE(dcl_domain_listener_get_permissions(a), 0x1FFFFFFFu);
    QCOMPARE(dcl_domain_listener_get_domain_flags(a), 5u);
    QCOMPARE(dcl_domain_listener_get_connection_state(a), 1u);
    QVERIFY(!dcl_domain_listener_get_ddp_endpoint(a)); // no transport
    aud_socket_address_t ep;
    QCOMPARE(dcl_domain_listener_get_endpoint(a, 1, &ep), aud_error_t(AUD_ERR_NOTCONN));
    // Lookup is by id and yields null for an id that no listener holds.
    QCOMPARE(dcl_domain_core_find_listener(&core, 3), b);
    QVERIFY(!dcl_domain_core_find_listener(&core, 9));
    // A core with listeners refuses to be released, so they have to be deleted first, as the end
    // of this test does.
    QCOMPARE(dcl_domain_core_release(&core), aud_error_t(AUD_ERR_INVALIDSTATE));

    // A freed id is handed out again.
    dcl_domain_listener_delete(b);
    // Asking for the next id does not reserve it: the listener created right after still receives
    // 3, the gap between a at 2 and c at 4.
    QCOMPARE(dcl_domain_core_next_listener_id(&core), uint16_t(3));
    b = dcl_domain_listener_new(&core, &fx, onDomainEvent, nullptr);
    QCOMPARE(b->id, uint16_t(3));

    // Moving the id range moves every listener's id with it.
    dcl_domain_core_set_id_range(&core, 1, 0);
    // The range's first argument acts as an offset on the base ids: with 1, a goes from 2 to 3 and
    // b from 3 to 4. Setting it back to 0 restores a to 2.
    QCOMPARE(a->id, uint16_t(3));
    QCOMPARE(dcl_domain_core_find_listener(&core, 4), b);
    dcl_domain_core_set_id_range(&core, 0, 0);
    QCOMPARE(a->id, uint16_t(2));

    for (dcl_domain_listener *l : {a, b, c})
        dcl_domain_listener_set_enabled(l, AUD_TRUE);
    fx.current.id.data[0] = 0x12; // a managed domain
    fx.current.permissions = 7;
    fx.current.flags = 2;
    // b's delete runs while the core is still walking its listeners. The walk must survive that
    // and must not call b again, which is why "3:0" has no "3:1" after it.
    fx.deleteInHandler = b; // b deletes itself inside its own handler
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(fx.events, QStringList({"2:0", "2:1", "4:0", "4:1", "3:0"})); // b was re-made last
    QCOMPARE(dcl_domain_listener_get_permissions(a), 7u);
    QVERIFY(!dcl_domain_core_find_listener(&core, 3)); // freed after the walk
    // b no longer exists, so the stale pointer is cleared before more events arrive.
    fx.deleteInHandler = nullptr;

    // Same id again: no domain events; only changed flags and permissions are told.
    fx.events.clear();
    dcl_domain_core_notify_domain_changed(&core);
    QVERIFY(fx.events.isEmpty());
    // The id and permissions stay as they were and flags go from 2 to 10, which yields one event 3
    // per enabled listener and no 0 or 1.
    fx.current.flags = 10;
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(fx.events, QStringList({"2:3", "4:3"}));

    fx.events.clear();
    dcl_domain_listener_set_enabled(c, AUD_FALSE);
    fx.connection = 2;
    dcl_domain_core_notify_connection_changed(&core);
    QCOMPARE(fx.events, QStringList({"2:2"}));
    QCOMPARE(dcl_domain_listener_get_connection_state(c), 2u); // stored even while disabled

    // A listener may only be pinned to the ad hoc domain.
    dante_domain_uuid_t other;
    memset(other.data, 0x22, 16);
    QCOMPARE(dcl_domain_listener_set_domain(a, &other), aud_error_t(AUD_ERR_NOTSUPPORTED));
    dante_domain_uuid_t adhoc;
    memset(adhoc.data, 0xFF, 16);
    // Pinning replaces the followed state: permissions drop from the managed domain's 7 to 3, and
    // later domain changes no longer reach a.
    QCOMPARE(dcl_domain_listener_set_domain(a, &adhoc), aud_error_t(AUD_SUCCESS));
    QCOMPARE(dcl_domain_listener_get_permissions(a), 3u);
    dante_domain_uuid_t got;
    dcl_domain_listener_get_domain_id(a, &got);
    QVERIFY(dante_domain_uuid_is_adhoc(&got));
    fx.events.clear();
    dcl_domain_listener_set_enabled(c, AUD_TRUE);
    fx.current.flags = 1;
    dcl_domain_core_notify_domain_changed(&core);
    QCOMPARE(fx.events, QStringList({"4:3"})); // a no longer follows

    // A listener without a core is allowed and answers from defaults, with mode none, permissions
    // 5 and flags 3.
    dcl_domain_listener *loose = dcl_domain_listener_new(nullptr, &fx, nullptr, nullptr);
    QCOMPARE(dcl_domain_listener_get_mode(loose), uint32_t(DCL_DOMAIN_MODE_NONE));
    QCOMPARE(dcl_domain_listener_get_permissions(loose), 5u);
    QCOMPARE(dcl_domain_listener_get_domain_flags(loose), 3u);
    dcl_domain_listener_delete(loose);

    // b was already freed by its own handler, so only a and c are deleted here. The core can then
    // be released, which also detaches it from the environment before that is deleted.
    for (dcl_domain_listener *l : {a, c})
        dcl_domain_listener_delete(l);
    QCOMPARE(dcl_domain_core_release(&core), aud_error_t(AUD_SUCCESS));
    QVERIFY(!dcl_env_get_core(env));
    g_core = nullptr;
    aud_env_delete(env);
}

void TestDantePlatform::libraryObject()
{
    // A null output pointer is refused before the platform is started, as the next check shows.
    QCOMPARE(dcl_new(nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QVERIFY(!aud_platform_is_started());
    dcl_t *dcl = nullptr;
    QCOMPARE(dcl_new(&dcl), aud_error_t(AUD_SUCCESS));
    QVERIFY(aud_platform_is_started());
    aud_env_t *env = dcl_get_env(dcl);
    QVERIFY(env);
    QVERIFY(aud_env_get_log(env));
    // The runtime and the environment share one event loop, and the core is the same object
    // whether reached through the environment or the library object.
    QCOMPARE(dante_runtime_get_event_loop(dcl_get_runtime(dcl)), aud_env_get_event_loop(env));
    QVERIFY(!dcl_get_domain_handler(dcl));
    dcl_domain_core *core = dcl_env_get_core(env);
    QCOMPARE(core, dcl_get_domain_core(dcl));

    // Without a domain manager every client sees the ad hoc network.
    dcl_domain_listener *l = dcl_domain_listener_new(core, nullptr, nullptr, nullptr);
    QVERIFY(l);
    QCOMPARE(l->id, uint16_t(2));
    QCOMPARE(dcl_domain_listener_get_mode(l), uint32_t(DCL_DOMAIN_MODE_HANDLER));
    dante_domain_uuid_t id;
    dcl_domain_listener_get_domain_id(l, &id);
    QVERIFY(dante_domain_uuid_is_adhoc(&id));
    QCOMPARE(dcl_domain_listener_get_permissions(l), 5u);
    QCOMPARE(dcl_domain_listener_get_domain_flags(l), 3u);
    QCOMPARE(dcl_domain_listener_get_connection_state(l), uint32_t(DCL_DOMAIN_CONNECTION_DOWN));
    QVERIFY(!dcl_domain_listener_get_ddp_endpoint(l));
    dcl_domain_listener_delete(l);

    // One pump turn with nothing registered: no sockets, and the wait is capped at a second.
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    // The timeout is both input and output: it goes in as 1 second and is read back as 60.
    aud_time_t timeout = {1, 0};
    QCOMPARE(dante_runtime_prepare_select(dcl_get_runtime(dcl), &sockets, &timeout), aud_error_t(AUD_SUCCESS));
    QCOMPARE(sockets.count, 0u);
    QCOMPARE(timeout.seconds, 60);
    QCOMPARE(dante_runtime_process(dcl_get_runtime(dcl), &sockets), aud_error_t(AUD_SUCCESS));

    dcl_config_t config = {30};
    dcl_t *second = nullptr;
    QCOMPARE(dcl_new_with_config(&config, &second), aud_error_t(AUD_SUCCESS));
    // The first object goes while the second is alive, so the platform must stop only with the
    // last delete. Deleting null afterwards is accepted.
    dcl_delete(dcl);
    QVERIFY(aud_platform_is_started()); // the second object still holds the platform
    dcl_delete(second);
    QVERIFY(!aud_platform_is_started());
    dcl_delete(nullptr);
}
