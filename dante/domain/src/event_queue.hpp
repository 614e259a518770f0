// Moves work from other threads to the library's thread: functions are queued under a lock and a
// loopback datagram wakes the library's select().
#ifndef DANTE_EVENT_QUEUE_HPP
#define DANTE_EVENT_QUEUE_HPP

#include <deque>
#include <functional>
#include <mutex>

#include "dante/aud_socket.h"

class EventQueue {
public:
    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue &) = delete;
    EventQueue &operator=(const EventQueue &) = delete;

    aud_error_t post(std::function<void()> fn);
    void process();
    void clear();
    aud_socket_t socket() const { return receive_; }

private:
    std::deque<std::function<void()>> take();

    aud_socket_address_t target_{};
    aud_socket_t send_ = AUD_SOCKET_INVALID;
    aud_socket_t receive_ = AUD_SOCKET_INVALID;
    std::deque<std::function<void()>> queue_;
    std::mutex lock_;
};

#endif
