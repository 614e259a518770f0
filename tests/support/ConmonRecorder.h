/*
 * Static functions with the client library's callback signatures find their recorder through the
 * client's context and append what they were told to its two lists. Results and messages each keep
 * their order of arrival, but nothing relates one list to the other. The lists have no lock.
 */
#pragma once

// Records what a conmon client under test is told: request results and monitoring messages.
// The client's context must point at a ConmonRecorder.

#include <QByteArray>
#include <QString>

#include <vector>

extern "C" {
#include <dante/conmon_client.h>
}

struct ConmonRecorder
{
    struct Received
    {
        int type;
        QString sender;
        QByteArray vendor;
        QByteArray body;
    };
    std::vector<aud_error_t> done;
    std::vector<Received> messages;

    static ConmonRecorder *of(conmon_client_t *client)
    {
        return static_cast<ConmonRecorder *>(conmon_client_get_context(client));
    }

    // The request id is dropped, so a test can match a result to its request only by position in
    // the list.
    static void onResponse(conmon_client_t *client, conmon_client_request_id_t, aud_error_t result)
    {
        of(client)->done.push_back(result);
    }

    static void onMessage(conmon_client_t *client, conmon_channel_type_t type,
        conmon_channel_direction_t, const conmon_message_t *message,
        const conmon_message_body_t *body)
    {
        conmon_source_t source;
        conmon_message_get_source(message, &source);
        const char *name = conmon_client_get_device_name(client, &source);
        // The body pointer carries no length, so the size comes from the message. Vendor id (8
        // bytes) and body are copied into the record, which stays valid after the callback
        // returns. An unknown device name becomes an empty sender.
        of(client)->messages.push_back({ int(type), QString::fromLatin1(name ? name : ""),
            QByteArray(reinterpret_cast<const char *>(conmon_message_get_vendor_id(message)->data), 8),
            QByteArray(reinterpret_cast<const char *>(body->data),
                conmon_message_get_body_size(message)) });
    }
};
