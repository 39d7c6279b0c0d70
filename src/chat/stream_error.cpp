/*
 * Builds the text of a stream failure for logs and handlers: the code picks the wording, and
 * detail or status fills in the rest.
 */
#include "stream_error.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString StreamError::text() const
{
    switch (code) {
    case Code::CutOff:
        return u"ClientException: Connection closed while receiving data"_s;
    case Code::Socket:
        return u"SocketException: "_s + detail;
    case Code::Protocol:
        return u"HttpException: "_s + detail;
    case Code::Client:
        return u"ClientException: "_s + detail;
    case Code::Refused:
        // Status 503 gives "Exception: Failed to connect: 503".
        return u"Exception: Failed to connect: %1"_s.arg(status);
    case Code::Silence:
        // The 45 is written out, so it must be changed together with
        // SSEClient::kInactivityTimeoutMs.
        return u"Stream timeout: No data received for 45 seconds"_s;
    case Code::InvalidUtf8:
        return u"FormatException: Invalid UTF-8 byte sequence in the stream"_s;
    case Code::LineTooLong:
        return u"FormatException: A stream line is longer than 1048576 characters"_s;
    }
    return u"ClientException: "_s + detail;
}

} // namespace tovana
