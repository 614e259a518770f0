/*
 * Hands functions from posting threads to the thread that calls process(). post() appends under
 * the lock, then sends a small datagram from one loopback UDP socket to the other, which makes the
 * receiving socket readable. process() drains that socket, swaps the queue out and runs the
 * functions in posting order with the lock released, so a function may itself post.
 */
#include "event_queue.hpp"

#include <arpa/inet.h>

#include <stdexcept>

namespace {
void check(aud_error_t result)
{
    if (result != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        throw std::runtime_error(aud_error_message(result, text));
    }
}
} // namespace

EventQueue::EventQueue()
{
    try {
        check(aud_socket_open_udp(&receive_, AUD_FAMILY_IPV4));
        check(aud_socket_set_blocking(receive_, AUD_FALSE));
        aud_socket_address_t local;
        // Port 0 lets the system pick a free port; the address read back after the bind tells
        // target_ which.
        aud_socket_address_init(&local, htonl(INADDR_LOOPBACK), 0);
        check(aud_socket_bind(receive_, &local));
        check(aud_socket_open_udp(&send_, AUD_FAMILY_IPV4));
        aud_socket_address_t bound;
        check(aud_socket_get_local_address(receive_, &bound));
        aud_socket_address_init(&target_, htonl(INADDR_LOOPBACK), aud_socket_address_get_port(&bound));
    } catch (...) {
        // A constructor that throws gets no destructor call.
        aud_socket_close(&receive_);
        aud_socket_close(&send_);
        throw;
    }
}

EventQueue::~EventQueue()
{
    aud_socket_close(&receive_);
    aud_socket_close(&send_);
}

aud_error_t EventQueue::post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(fn));
    }
    static const uint8_t wake[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    size_t length = sizeof wake;
    return aud_socket_sendto(send_, wake, &length, &target_);
}

std::deque<std::function<void()>> EventQueue::take()
{
    uint8_t buffer[4];
    // Drained before the queue is swapped: a post in between costs an empty wake, whereas the
    // reverse order could swallow the wake of a function still queued.
    for (;;) {
        size_t size = sizeof buffer;
        if (aud_socket_recv(receive_, buffer, &size) != AUD_SUCCESS)
            break;
    }
    std::deque<std::function<void()>> taken;
    std::lock_guard<std::mutex> guard(lock_);
    taken.swap(queue_);
    return taken;
}

void EventQueue::process()
{
    auto taken = take();
    while (!taken.empty()) {
        auto fn = std::move(taken.front());
        taken.pop_front();
        fn();
    }
}

void EventQueue::clear()
{
    take();
}
