#include "gateway/RequestFraming.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// The characters of a header name (a "token").
bool is_token_character(unsigned char c)
{
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool same_name(std::string_view name, std::string_view lower_case)
{
    return name.size() == lower_case.size()
        && std::equal(name.begin(), name.end(), lower_case.begin(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One Content-Length value, which may be a list of equal numbers ("40, 40", as a proxy that
// joined two lines writes it): the number, or nothing when an element is not a number or the
// elements differ.
std::optional<std::size_t> content_length(std::string_view value)
{
    std::optional<std::size_t> length;
    while (true) {
        std::size_t comma = value.find(',');
        std::string_view element = trimmed(value.substr(0, comma));
        // Twelve digits are far beyond any body taken, and far from overflowing.
        if (element.empty() || element.size() > 12
            || !std::all_of(element.begin(), element.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::size_t number = 0;
        for (char c : element)
            number = number * 10 + static_cast<std::size_t>(c - '0');
        if (length && *length != number)
            return std::nullopt;
        length = number;
        if (comma == std::string_view::npos)
            return length;
        value.remove_prefix(comma + 1);
    }
}

}

RequestFraming frame_request_head(std::string_view head, std::size_t max_body)
{
    RequestFraming framing;
    auto refuse = [&framing](int status) {
        framing.refusal = status;
        return framing;
    };
    // A CR or LF anywhere but in a line's CRLF (or a NUL) is read one way here and perhaps
    // another way by whatever stands in front.
    auto has_stray_control = [](std::string_view line) {
        return line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };

    std::size_t request_line_end = head.find("\r\n");
    if (request_line_end == std::string_view::npos || has_stray_control(head.substr(0, request_line_end)))
        return refuse(400);

    std::optional<std::size_t> length;
    bool has_length = false;
    bool has_transfer_coding = false;
    std::string kept(head.substr(0, request_line_end + 2));
    for (std::size_t start = request_line_end + 2; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos)
            return refuse(400);
        std::string_view line = head.substr(start, end - start);
        std::size_t line_size = end + 2 - start;
        start = end + 2;
        // An obsolete folded line continues the one before; proxies disagree on whether it does.
        if (line.empty() || line.front() == ' ' || line.front() == '\t' || has_stray_control(line))
            return refuse(400);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return refuse(400);
        std::string_view name = line.substr(0, colon);
        // "Content-Length : 40" is refused rather than read as some other header.
        if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_character(static_cast<unsigned char>(c)); }))
            return refuse(400);
        std::string_view value = trimmed(line.substr(colon + 1));
        if (same_name(name, "content-length")) {
            std::optional<std::size_t> this_length = content_length(value);
            if (!this_length || (has_length && length != this_length))
                return refuse(400);
            has_length = true;
            length = this_length;
        } else if (same_name(name, "transfer-encoding")) {
            has_transfer_coding = true;
        }
        if (line_size > LIBRARY_LINE_LIMIT) {
            // The library must see the length the connections frame by.
            if (same_name(name, "content-length"))
                return refuse(400);
            framing.rewritten = true;
            framing.close_after = framing.close_after || same_name(name, "connection");
            continue;
        }
        kept.append(line.data(), line_size);
    }
    if (has_transfer_coding)
        return refuse(501);
    framing.body_length = length.value_or(0);
    if (framing.body_length > max_body)
        return refuse(413);
    if (framing.rewritten)
        framing.library_head = std::move(kept);
    return framing;
}
