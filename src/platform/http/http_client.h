// The HTTP client that reads the maker's home page, over libcurl.
#pragma once

#include <chrono>
#include <string>

namespace musicbox {

struct HttpTimeouts {
    // Start-up waits for the fetch, so neither may be unbounded.
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds silence{20'000};  // give up when no byte arrived for this long
    // A server that trickles its page forever must not hold start-up either.
    std::chrono::milliseconds total{120'000};
};

// One GET as HTTP/1.0 with the user agent "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT
// 5.0)", "Accept: */*", no referrer and headers that forbid cached copies; redirects are
// followed (at most 10); the status is not examined. Returns the body as the server sent
// it, the bytes received so far when reading fails part-way, and nothing when the request
// fails before the body. A body is cut off after 512 MiB, and a transfer after
// `timeouts.total`, each as a failure part-way. Never throws, never shows anything.
std::string HttpReadFile(const std::string& url, const HttpTimeouts& timeouts = {});

}  // namespace musicbox
