/* SDP session descriptions (RFC 4566) of AES67 and Dante streams, parsed into fixed records. */
#ifndef DANTE_SDP_H
#define DANTE_SDP_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_error.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Session flags. */
#define SDP_SESSION_ORIGIN 0x01
#define SDP_SESSION_CONNECTION 0x02
#define SDP_SESSION_TIME 0x04
#define SDP_SESSION_MEDIA 0x08
#define SDP_SESSION_GROUP 0x100000

/* Media flags. */
#define SDP_MEDIA_CONNECTION 0x02
#define SDP_MEDIA_RTPMAP 0x10000
#define SDP_MEDIA_PTIME 0x20000
#define SDP_MEDIA_PTP_CLOCK 0x40000
#define SDP_MEDIA_MEDIACLK 0x80000
#define SDP_MEDIA_MID 0x200000

#define SDP_DIRECTION_NONE 0
#define SDP_DIRECTION_RECVONLY 1
#define SDP_DIRECTION_SENDRECV 2
#define SDP_DIRECTION_SENDONLY 3

#define SDP_MAX_MEDIA 2

typedef struct sdp_media {
    uint32_t address; /* network order */
    uint8_t num_addresses;
    uint8_t ttl;
    uint32_t flags;
    uint32_t sample_rate;
    uint32_t ptime_us;
    uint16_t bits;
    uint16_t channels;
    uint16_t port;
    uint16_t num_ports;
    uint32_t direction;
    uint8_t payload_type;
    uint8_t ptp_gmid[6];
    char ptp_domain[16];
    uint32_t mediaclk_offset;
    char title[128];
} sdp_media_t;

typedef struct sdp_session {
    uint32_t flags;
    uint64_t session_id;
    uint64_t session_version;
    uint32_t origin_family; /* 2 = IPv4 */
    uint32_t origin_address; /* network order */
    char origin_user[16];
    char name[64];
    char info[128];
    uint32_t dante_keyword;
    uint8_t num_group_ids;
    uint8_t num_media;
    sdp_media_t media[SDP_MAX_MEDIA];
    char group_ids[SDP_MAX_MEDIA][16];
} sdp_session_t;

typedef struct sdp_line_reader {
    char *text;
    size_t length;
    size_t position;
    uint32_t line_count;
} sdp_line_reader_t;

typedef struct sdp_line {
    char type;
    char *value;
    size_t value_length;
} sdp_line_t;

#define SDP_LINE_OK 0
#define SDP_LINE_END 1
#define SDP_LINE_MALFORMED 4

/* Line breaks in the text are overwritten with terminators. */
int sdp_next_line(sdp_line_reader_t *reader, sdp_line_t *line);
/* Zeroes the session first; text is modified in place. */
aud_error_t sdp_parse(sdp_session_t *session, char *text, size_t length);

/* address in network order */
aud_bool_t aud_ipv4_is_multicast(uint32_t address);

/* A parsed description with its private copy of the text. */
typedef struct dante_sdp {
    char *text;
    size_t length;
    sdp_session_t session;
} dante_sdp_t;

aud_error_t dante_sdp_new(const char *text, size_t length, dante_sdp_t **record);
const sdp_session_t *dante_sdp_get_description(const dante_sdp_t *record);
void dante_sdp_delete(dante_sdp_t *record);

#ifdef __cplusplus
}
#endif

#endif
