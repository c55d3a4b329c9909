#pragma once
// Where a request ends, decided from its head before anything else reads it.
//
// The connections and the HTTP library must agree on where one request ends and the next
// begins; a head they could read differently (two Content-Length values, "Content-Length : 40",
// a line folded or ended by a bare LF) would let a client behind a proxy pass a second request
// inside the first one's body. Such a head is refused with 400 and the connection closed.
//
// The library reads header lines of at most LIBRARY_LINE_LIMIT bytes; the gateway takes heads of
// up to 16 KiB. A longer line is left out of what the library reads, which drops nothing the
// gateway acts on: the request line and Content-Length are always short (a longer Content-Length
// line, padded out, is refused), and a conditional header may be ignored by any server (the client then simply gets
// the whole answer). A long Connection line is read as "close".

#include <cstddef>
#include <string>
#include <string_view>

struct RequestFraming {
    // 0 when the request can be taken; else the status it is refused with: 400 for a head that
    // is malformed or frames its body ambiguously, 413 for a body over the limit, 501 for a body
    // in chunks (or any other transfer coding).
    int refusal { 0 };
    std::size_t body_length { 0 };
    // The head as the library is to read it (request line and header lines, each with its CRLF,
    // without the empty line that ends the head); set only when it differs from the head given.
    std::string library_head;
    bool rewritten { false };
    // A Connection line was left out; the connection closes after this request.
    bool close_after { false };
};

// The library's limit for one header line, its line ending included.
constexpr std::size_t LIBRARY_LINE_LIMIT = 8192;

// `head` is the request line and the header lines, each ending in CRLF, without the empty line
// that ends the head. `max_body` is the largest body taken.
RequestFraming frame_request_head(std::string_view head, std::size_t max_body);
