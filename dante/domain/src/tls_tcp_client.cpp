// Framed TLS client on standalone asio. The I/O thread touches the socket and stream only; its
// completions reach the library thread through the EventQueue.
#include "dante/tls_tcp_client.h"

#include <arpa/inet.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dante/dcl_fingerprint.h"
#include "event_queue.hpp"

// Reads three big-endian 32-bit words: sync at offset 0, type at 4, payload length at 8. Length
// bytes 00 00 01 02 give 258. The outputs are written on success alone, and a null output is
// skipped.
extern "C" aud_error_t tls_frame_header_read(const uint8_t *bytes, size_t length,
                                             uint32_t expected_sync, uint32_t *type,
                                             uint32_t *payload_length)
{
    if (!bytes || length < TLS_FRAME_HEADER_SIZE)
        return AUD_ERR_INVALIDDATA;
    auto word = [bytes](int i) {
        return (uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
               (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
    };
    uint32_t sync = word(0), len = word(8);
    // The limit is checked here because read_header() sizes its payload buffer from this length.
    if (sync != expected_sync || len > TLS_FRAME_MAX_PAYLOAD)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = word(4);
    if (payload_length)
        *payload_length = len;
    return AUD_SUCCESS;
}

namespace {

using tcp = asio::ip::tcp;
using tls_stream = asio::ssl::stream<tcp::socket>;

// What Impl tells its owner. Calls come on the library thread, either directly from connect() and
// close() or through the EventQueue.
class ITlsTcpClientListener {
public:
    // The numbers are those given to report(): 0 closed, 1 connecting, 2 connected. Each is one
    // below the Impl::state it stands for.
    virtual void stateChanged(int state) = 0;
    virtual void frameReceived(uint32_t type, const std::vector<uint8_t> &payload) = 0;
    virtual ~ITlsTcpClientListener() = default;
};

// Builds header and payload in one buffer, so that a single write sends both. A 5-byte payload
// gives a frame of TLS_FRAME_HEADER_SIZE + 5 bytes.
std::vector<uint8_t> make_frame(uint32_t type, const uint8_t *bytes, uint32_t length)
{
    std::vector<uint8_t> frame(TLS_FRAME_HEADER_SIZE + length);
    uint32_t words[3] = {htonl(TLS_FRAME_SYNC_SEND), htonl(type), htonl(length)};
    std::memcpy(frame.data(), words, sizeof words);
    // bytes may be null when length is 0, and memcpy must not be given a null pointer.
    if (length)
        std::memcpy(frame.data() + TLS_FRAME_HEADER_SIZE, bytes, length);
    return frame;
}

// One connection attempt; everything in it runs on the I/O thread.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(asio::io_context &io, asio::ssl::context &ctx) : stream(io, ctx), resolver(io) {}
    tls_stream stream;
    tcp::resolver resolver;
    // Copy of Impl::generation taken at connect; it travels with what this attempt posts, so that
    // late results can be told apart.
    unsigned generation = 0;
    // Frames waiting for the write in progress; two writes at once on one TLS stream would mix
    // their bytes.
    std::deque<std::vector<uint8_t>> pending;
    // asio buffers don't own their bytes, so the frame being sent stays here, untouched, until its
    // write completes.
    std::vector<uint8_t> writing;
    // Set by close(); a completion of a closed attempt, run later by this or another attempt's
    // I/O thread, starts nothing: a look-up ending after a cancel would connect anew.
    std::atomic<bool> closed{false};
    // Set on the I/O thread after the handshake; no frame is queued for writing before that.
    bool started = false;
    bool write_idle = true;
    uint8_t header[TLS_FRAME_HEADER_SIZE];
    std::vector<uint8_t> payload;
};

} // namespace

// Holds Impl through a shared_ptr because the completions need weak pointers to it, and because
// tls_tcp_client_process() keeps it alive across callbacks.
class TlsTcpClient {
public:
    class Impl;
    std::shared_ptr<Impl> impl;
};

// Runs one attempt at a time. The library thread owns state, generation, conn and the listener;
// the I/O thread works on a Connection and sends its results back through post(). close() joins
// the I/O thread before it dismantles anything, so the two never work on the socket at once during
// shutdown.
class TlsTcpClient::Impl : public std::enable_shared_from_this<TlsTcpClient::Impl> {
public:
    asio::io_context io;
    std::thread thread;
    std::unique_ptr<asio::ssl::context> ctx;
    std::shared_ptr<Connection> conn;
    std::shared_ptr<ITlsTcpClientListener> listener;
    int state = 0; // 0 new, 1 ready, 2 connecting, 3 connected
    // True while close() takes an attempt apart; post() then runs nothing.
    bool closing = false;
    std::unique_ptr<EventQueue> queue;
    // Keeps io.run() from returning at moments when no operation is outstanding.
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::string pin;
    // Raised by connect() and again by close(). The first attempt runs as 1, closing it gives 2
    // and the next attempt is 3, so a function posted for 1 no longer matches.
    unsigned generation = 0;

    void report(int s)
    {
        if (listener)
            listener->stateChanged(s);
    }

    // Posted from the I/O thread; runs on the library thread only while the attempt is current.
    void post(unsigned gen, std::function<void()> fn)
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        queue->post([weak, gen, fn = std::move(fn)] {
            auto self = weak.lock();
            // self stays locked while fn runs, which is why callers may capture a plain pointer to
            // the client.
            if (self && gen == self->generation && !self->closing && self->state >= 2)
                fn();
        });
    }

    // Closing is posted rather than done here: close() joins the I/O thread, which is the thread
    // calling this.
    void fail(unsigned gen, const std::string &what, const asio::error_code &ec)
    {
        std::string text = what + ec.message();
        post(gen, [this, text] {
            std::cout << text << std::endl;
            close();
        });
    }

    // Starts an attempt and returns without waiting for its outcome. Nothing happens unless the
    // state is 1, so a CA must have been set and the previous attempt closed.
    void connect(const std::string &host, uint16_t port)
    {
        if (state != 1)
            return;
        state = 2;
        conn = std::make_shared<Connection>(io, *ctx);
        conn->generation = ++generation;
        // Copied because the verify callback runs on the I/O thread, while pin may be replaced on
        // the library thread. A new pin thus counts from the next attempt.
        std::string expected = pin;
        conn->stream.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
        // OpenSSL calls this for the certificates of the chain, with depth 0 being the server's
        // own. A certificate that failed the chain check is refused whatever the pin says. Issuers
        // at depth 1 and above need no more than that check; the one at depth 0 must also match
        // the pin if one is set.
        conn->stream.set_verify_callback([expected](bool preverified, asio::ssl::verify_context &vc) {
            if (!preverified)
                return false;
            X509_STORE_CTX *store = vc.native_handle();
            if (X509_STORE_CTX_get_error_depth(store) > 0 || expected.empty())
                return true;
            char fingerprint[DCL_FINGERPRINT_SIZE];
            if (dcl_x509_fingerprint(X509_STORE_CTX_get_current_cert(store), fingerprint,
                                     sizeof fingerprint) != AUD_SUCCESS) {
                std::cout << "get_x509_fingerprint failed...\n";
                return false;
            }
            return dcl_fingerprint_equal(fingerprint, expected.c_str()) != 0;
        });
        // close() leaves io stopped, and run() on a stopped context returns at once.
        io.restart();
        work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
            io.get_executor());
        auto c = conn;
        std::weak_ptr<Impl> weak = shared_from_this();
        std::string service = std::to_string(port);
        // Posted so that the resolver is first used on the I/O thread.
        asio::post(io, [weak, c, host, service] {
            if (auto self = weak.lock(); self && !c->closed)
                self->resolve(c, host, service);
        });
        thread = std::thread([this] { io.run(); });
        // Reported last, so that a callback which disconnects at once finds a complete attempt to
        // close.
        report(1);
    }

    // The completions hold the client weakly: one still queued when the client goes keeps
    // neither it nor its connection.
    void resolve(std::shared_ptr<Connection> c, const std::string &host, const std::string &service)
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        // Asks for IPv4 addresses alone, which is also what tls_tcp_client_get_endpoint() can
        // return. The service is the port in decimal, and numeric_service rules out a look-up by
        // service name.
        c->resolver.async_resolve(
            tcp::v4(), host, service, tcp::resolver::numeric_service,
            [weak, c](const asio::error_code &ec, tcp::resolver::results_type results) {
                auto self = weak.lock();
                if (!self || c->closed)
                    return;
                // An empty result without an error is turned into host_not_found, so that fail()
                // has a message to print.
                if (ec || results.empty()) {
                    self->fail(c->generation, "Resolve failed: ",
                               ec ? ec : asio::error::host_not_found);
                    return;
                }
                // Tries the resolved addresses in turn; ec2 is set when none of them accepted.
                asio::async_connect(c->stream.lowest_layer(), results,
                                    [weak, c](const asio::error_code &ec2, const tcp::endpoint &) {
                                        auto self = weak.lock();
                                        if (!self || c->closed)
                                            return;
                                        if (ec2)
                                            self->fail(c->generation, "Connect failed: ", ec2);
                                        else
                                            self->handshake(c);
                                    });
            });
    }

    // Runs the TLS client handshake, during which the verify callback set in connect() is
    // consulted. On success it posts the connected state and starts the read loop.
    void handshake(std::shared_ptr<Connection> c)
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        c->stream.async_handshake(asio::ssl::stream_base::client, [weak, c](const asio::error_code &ec) {
            auto self = weak.lock();
            if (!self || c->closed)
                return;
            if (ec) {
                self->fail(c->generation, "Handshake failed: ", ec);
                return;
            }
            c->started = true;
            // Posted before the first read starts, so the queue's order lets the listener see
            // state 2 ahead of any frame. send() accepts frames once this function has run.
            self->post(c->generation, [self = self.get()] {
                self->state = 3;
                self->report(2);
            });
            self->read_header(c);
        });
    }

    // Read loop: a header, then its payload, then this method again. One read is outstanding at a
    // time, so header and payload can be shared by successive frames. The loop ends on an error, a
    // refused header or a closed attempt.
    void read_header(std::shared_ptr<Connection> c)
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        asio::async_read(c->stream, asio::buffer(c->header), [weak, c](const asio::error_code &ec, size_t) {
            auto self = weak.lock();
            if (!self || c->closed)
                return;
            // The peer ending the connection arrives here as an error too; the client closes
            // without printing.
            if (ec) {
                self->post(c->generation, [self = self.get()] { self->close(); });
                return;
            }
            uint32_t type = 0, length = 0;
            if (tls_frame_header_read(c->header, sizeof c->header, TLS_FRAME_SYNC_RECEIVE, &type,
                                      &length) != AUD_SUCCESS) {
                // Rebuilt from the raw bytes because tls_frame_header_read() fills no outputs when
                // it refuses a header.
                uint32_t sync = (uint32_t(c->header[0]) << 24) | (uint32_t(c->header[1]) << 16) |
                                (uint32_t(c->header[2]) << 8) | c->header[3];
                self->post(c->generation, [self = self.get(), sync] {
                    std::cout << "Bad Sync String (expected=" << TLS_FRAME_SYNC_RECEIVE
                              << ", received=" << sync << ")." << std::endl;
                    self->close();
                });
                return;
            }
            // async_read completes once the buffer is full, so its size must be exactly the
            // payload length; with length 0 no further bytes are needed.
            c->payload.assign(length, 0);
            asio::async_read(c->stream, asio::buffer(c->payload),
                             [weak, c, type](const asio::error_code &ec2, size_t) {
                                 auto self = weak.lock();
                                 if (!self || c->closed)
                                     return;
                                 if (ec2) {
                                     self->post(c->generation, [self = self.get()] { self->close(); });
                                     return;
                                 }
                                 // The next read starts before the library thread handles this
                                 // frame, so the bytes move into a buffer of their own. The
                                 // shared_ptr lets the std::function be copied without copying the
                                 // payload.
                                 auto payload = std::make_shared<std::vector<uint8_t>>(std::move(c->payload));
                                 self->post(c->generation, [self = self.get(), type, payload] {
                                     if (self->listener)
                                         self->listener->frameReceived(type, *payload);
                                 });
                                 self->read_header(c);
                             });
        });
    }

    // Starts a write if none is running. Called after a frame is queued and after a write
    // succeeds: with three frames queued together, the first is written and the other two follow,
    // each on the completion before it.
    void write_next(std::shared_ptr<Connection> c)
    {
        if (!c->write_idle || c->pending.empty())
            return;
        c->writing = std::move(c->pending.front());
        c->pending.pop_front();
        c->write_idle = false;
        std::weak_ptr<Impl> weak = shared_from_this();
        asio::async_write(c->stream, asio::buffer(c->writing), [weak, c](const asio::error_code &ec, size_t) {
            c->write_idle = true;
            auto self = weak.lock();
            if (!self || c->closed)
                return;
            if (ec) {
                self->post(c->generation, [self = self.get()] { self->close(); });
                return;
            }
            self->write_next(c);
        });
    }

    // Builds the frame on the calling thread, so bytes need not outlive the call, and passes it to
    // the I/O thread, which owns pending. Frames sent while not connected are dropped silently.
    void send(uint32_t type, const uint8_t *bytes, uint32_t length)
    {
        if (state != 3 || !conn)
            return;
        auto frame = std::make_shared<std::vector<uint8_t>>(make_frame(type, bytes, length));
        auto c = conn;
        std::weak_ptr<Impl> weak = shared_from_this();
        asio::post(io, [weak, c, frame] {
            auto self = weak.lock();
            if (!self || c->closed || !c->started)
                return;
            c->pending.push_back(std::move(*frame));
            self->write_next(c);
        });
    }

    // Ends the attempt and returns to state 1, ready for another connect(). Must run on the
    // library thread, since it joins the I/O thread. Without an attempt it does nothing and
    // reports nothing.
    void close()
    {
        if (state != 2 && state != 3)
            return;
        closing = true;
        ++generation;
        // Set before the loop is stopped, so that completions run from here on, including those
        // run by poll() below, return without starting new work.
        if (conn)
            conn->closed = true;
        work.reset();
        // stop() lets the handler now running finish and makes run() return; after the join, this
        // thread alone uses the socket and resolver.
        io.stop();
        if (thread.joinable())
            thread.join();
        if (conn) {
            asio::error_code ec;
            // Cancelling and closing end the outstanding operations with an error, which makes
            // their completions ready for poll(). The result of closing is ignored, as the
            // connection is given up anyway.
            conn->resolver.cancel();
            conn->stream.lowest_layer().close(ec);
        }
        // drop handlers still queued for the old attempt; they hold the connection
        io.restart();
        io.poll();
        io.stop();
        conn.reset();
        // Drops functions still queued. Those that process() has already taken are out of reach
        // here and are stopped by the generation check in post().
        queue->clear();
        closing = false;
        // Set before the report, so that a listener may call connect() again from within
        // stateChanged().
        state = 1;
        report(0);
    }

    // Reports nothing. The thread must be joined even so, because destroying a joinable
    // std::thread ends the process.
    ~Impl()
    {
        work.reset();
        io.stop();
        if (thread.joinable())
            thread.join();
    }
};

namespace {
// Turns listener calls into the C callbacks of the client that owns it. The pointer is plain, so
// tls_tcp_client_delete() detaches the proxy from Impl before it frees the client.
class EventListenerProxy : public ITlsTcpClientListener {
public:
    explicit EventListenerProxy(tls_tcp_client *owner) : owner_(owner) {}
    void stateChanged(int state) override;
    void frameReceived(uint32_t type, const std::vector<uint8_t> &payload) override;

private:
    tls_tcp_client *owner_;
};
} // namespace

// The handle given to C callers: it joins the connection logic to the callbacks and the context
// pointer passed back to them.
struct tls_tcp_client {
    TlsTcpClient client;
    std::shared_ptr<EventListenerProxy> proxy;
    void *context = nullptr;
    tls_tcp_client_state_fn state_cb = nullptr;
    tls_tcp_client_frame_fn frame_cb = nullptr;
    aud_env_t *env = nullptr;
};

// Looks the callback up at each event, so it may be replaced or set to null between events.
void EventListenerProxy::stateChanged(int state)
{
    if (owner_->state_cb)
        owner_->state_cb(owner_, state, owner_->context);
}

// An empty payload is passed as null with size 0. The bytes belong to the queued function and go
// when it ends, so a callback must copy what it wants to keep.
void EventListenerProxy::frameReceived(uint32_t type, const std::vector<uint8_t> &payload)
{
    if (owner_->frame_cb)
        owner_->frame_cb(owner_, type, payload.empty() ? nullptr : payload.data(),
                         uint32_t(payload.size()), owner_->context);
}

// A code from a system category is an errno and can be translated. Numbers from other categories,
// such as OpenSSL errors, mean something else, so those exceptions are printed and become
// AUD_ERR_FAULT.
static aud_error_t from_exception(const char *what_prefix, const std::exception &e)
{
    if (auto se = dynamic_cast<const std::system_error *>(&e)) {
        if (se->code().category() == std::system_category() ||
            se->code().category() == asio::system_category())
            return aud_error_from_errno(se->code().value());
    }
    std::cout << what_prefix << e.what() << std::endl;
    return AUD_ERR_FAULT;
}

extern "C" {

// The new client is in state 0: it has no TLS context and no EventQueue until
// tls_tcp_client_set_ca() succeeds.
aud_error_t tls_tcp_client_new(aud_env_t *env, tls_tcp_client **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    try {
        auto *c = new tls_tcp_client;
        c->env = env;
        // shared_from_this() works only on an object already owned by a shared_ptr.
        c->client.impl = std::make_shared<TlsTcpClient::Impl>();
        c->proxy = std::make_shared<EventListenerProxy>(c);
        c->client.impl->listener = c->proxy;
        *out = c;
        return AUD_SUCCESS;
    } catch (const std::bad_alloc &) {
        return AUD_ERR_NOMEMORY;
    }
}

// Takes the CA as null-terminated PEM text and makes the client ready to connect. It may be called
// again between attempts to change the CA.
aud_error_t tls_tcp_client_set_ca(tls_tcp_client *c, const char *pem)
{
    if (!c || !pem)
        return AUD_ERR_INVALIDPARAMETER;
    auto &impl = *c->client.impl;
    // A running attempt's stream was built from the current context, so it isn't replaced now.
    if (impl.state >= 2)
        return AUD_ERR_INVALIDSTATE;
    try {
        auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        ctx->set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
        ctx->add_certificate_authority(asio::buffer(pem, std::strlen(pem)));
        // Created once and then kept: a later CA change leaves the socket that callers select on
        // as it was.
        if (!impl.queue)
            impl.queue = std::make_unique<EventQueue>();
        // Replaced after the steps that can throw, so a bad PEM leaves the earlier context and
        // state in place.
        impl.ctx = std::move(ctx);
        impl.state = 1;
        return AUD_SUCCESS;
    } catch (const std::exception &e) {
        return from_exception("Failed to initialise tls_tcp_client: ", e);
    }
}

// A null pin removes the pin, leaving the chain check to decide. The change doesn't touch an
// attempt already started.
aud_error_t tls_tcp_client_set_pinned_public_key(tls_tcp_client *c, const char *pin)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    try {
        c->client.impl->pin = pin ? pin : "";
        return AUD_SUCCESS;
    } catch (const std::exception &e) {
        return from_exception("Failed to set pinned public key for tls_tcp_client: ", e);
    }
}

aud_error_t tls_tcp_client_set_context(tls_tcp_client *c, void *context)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->context = context;
    return AUD_SUCCESS;
}

aud_error_t tls_tcp_client_set_state_callback(tls_tcp_client *c, tls_tcp_client_state_fn fn)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->state_cb = fn;
    return AUD_SUCCESS;
}

aud_error_t tls_tcp_client_set_frame_callback(tls_tcp_client *c, tls_tcp_client_frame_fn fn)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->frame_cb = fn;
    return AUD_SUCCESS;
}

// Success means the request was taken, not that a connection exists; the outcome reaches the state
// callback when tls_tcp_client_process() runs.
aud_error_t tls_tcp_client_connect(tls_tcp_client *c, const char *host, uint16_t port)
{
    if (!c || !host)
        return AUD_ERR_INVALIDPARAMETER;
    try {
        c->client.impl->connect(host, port);
        return AUD_SUCCESS;
    } catch (const std::exception &e) {
        return from_exception("Connect failed: ", e);
    }
}

aud_error_t tls_tcp_client_send(tls_tcp_client *c, uint32_t type, const uint8_t *bytes,
                                uint32_t length)
{
    // Null bytes are accepted with length 0, which sends a frame made of a header alone.
    if (!c || (length && !bytes))
        return AUD_ERR_INVALIDPARAMETER;
    try {
        c->client.impl->send(type, bytes, length);
        return AUD_SUCCESS;
    } catch (const std::bad_alloc &) {
        return AUD_ERR_NOMEMORY;
    }
}

// Blocks until the I/O thread has ended. If an attempt was open, the state callback gets 0 before
// this returns.
aud_error_t tls_tcp_client_disconnect(tls_tcp_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->client.impl->close();
    return AUD_SUCCESS;
}

// Gives the peer's address when remote is nonzero, otherwise the local one. Works in the connected
// state alone.
aud_error_t tls_tcp_client_get_endpoint(tls_tcp_client *c, aud_bool_t remote,
                                        aud_socket_address_t *address)
{
    if (!c || !address)
        return AUD_ERR_INVALIDPARAMETER;
    auto &impl = *c->client.impl;
    if (impl.state != 3 || !impl.conn)
        return AUD_ERR_NOTCONN;
    asio::error_code ec;
    auto &sock = impl.conn->stream.lowest_layer();
    tcp::endpoint ep = remote ? sock.remote_endpoint(ec) : sock.local_endpoint(ec);
    if (ec || !ep.address().is_v4())
        return AUD_ERR_NOTCONN;
    aud_socket_address_init(address, htonl(ep.address().to_v4().to_uint()), ep.port());
    return AUD_SUCCESS;
}

// Adds the EventQueue's socket rather than the TLS one: it becomes readable when the I/O thread
// has posted something for tls_tcp_client_process().
aud_error_t tls_tcp_client_fill_select_set(tls_tcp_client *c, aud_socket_set_t *set)
{
    if (!c || !set)
        return AUD_ERR_INVALIDPARAMETER;
    auto &impl = *c->client.impl;
    if (!impl.queue)
        return AUD_ERR_NOTINITIALISED;
    return aud_socket_set_add(set, impl.queue->socket());
}

aud_error_t tls_tcp_client_process(tls_tcp_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    // This copy keeps Impl and its queue alive until the run ends, even if a callback deletes the
    // client.
    auto impl = c->client.impl;
    if (impl->queue)
        impl->queue->process();
    return AUD_SUCCESS;
}

void tls_tcp_client_delete(tls_tcp_client *c)
{
    if (!c)
        return;
    // The order matters: close() may still call the state callback with 0, which needs c intact.
    // Resetting the listener then cuts the way back to c for an Impl that tls_tcp_client_process()
    // still holds.
    c->client.impl->close();
    c->client.impl->listener.reset();
    delete c;
}

} // extern "C"
