#pragma once

#include <QString>

#include <optional>

// The identify and POST values of an "ACK QUERY" reply.
namespace QueryReply {

struct Values
{
    // 1 when a token holding "ID" has the value "ON", 0 for any other value; the last one read.
    std::optional<int> identify;
    // Not 0: the device's POST error; the tokens after it are not read.
    int postError = 0;
};

// The text split at single blanks; of each token that holds "=" the value is the part after
// the first "=", up to the next one.
Values read(const QString &text);

// The POST warning's detailed text: the value in lower-case hexadecimal, a minus sign for a
// negative one.
QString postErrorDetail(int post);

} // namespace QueryReply
