#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace musicbox {
namespace {

// A server that sends without end is cut off here, as a failure part-way: what arrived
// until then is the answer, and the program's memory stays bounded.
constexpr std::size_t MaximumBody = std::size_t{512} << 20;

struct Transfer {
    CURL* curl;
    std::string body;
    std::chrono::steady_clock::time_point lastByte;
    std::chrono::milliseconds silence;
};

// A page whose length the server announces is read into one buffer of that size, so that
// a large page costs its own size and not the doublings of a growing buffer. Untouched
// reserved pages cost nothing, and a claim beyond the limit is not believed.
void ReserveAnnouncedLength(Transfer& transfer) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) !=
            CURLE_OK ||
        announced <= 0 || announced > static_cast<curl_off_t>(MaximumBody)) {
        return;
    }
    try {
        transfer.body.reserve(static_cast<std::size_t>(announced));
    } catch (const std::bad_alloc&) {
        // Then the buffer grows as the bytes come.
    }
}

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer->body.empty()) ReserveAnnouncedLength(*transfer);
    const std::size_t room = MaximumBody - transfer->body.size();
    try {
        transfer->body.append(data, std::min(length, room));
    } catch (const std::bad_alloc&) {
        return 0;  // ends the transfer with the bytes kept so far
    }
    transfer->lastByte = std::chrono::steady_clock::now();
    return length <= room ? length : 0;
}

// Aborts a transfer that has gone silent; libcurl calls this about once a second.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return std::chrono::steady_clock::now() - transfer->lastByte > transfer->silence ? 1 : 0;
}

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string HttpReadFile(const std::string& url, const HttpTimeouts& timeouts) {
    InitialiseOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return {};

    curl_slist* raw = nullptr;
    for (const char* header : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
        if (curl_slist* next = curl_slist_append(raw, header)) raw = next;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw);

    Transfer transfer{curl.get(), {}, std::chrono::steady_clock::now(), timeouts.silence};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(handle, CURLOPT_USERAGENT,
                     "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Only web addresses: a redirect must not make the client read a local file.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    // Whatever went wrong, the bytes received until then are the answer.
    curl_easy_perform(handle);
    return std::move(transfer.body);
}

}  // namespace musicbox
