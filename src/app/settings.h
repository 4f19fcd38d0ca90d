// VendorHost, the program's one setting: the maker's web server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace musicbox {

// A host name or IPv4 address with an optional port: a name of at most 253 characters in
// labels of 1 to 63 letters, digits and inner hyphens, separated by single dots; or four
// numbers of 0 to 255; then at most one colon and a port of 1 to 65535. It goes into URLs
// handed to other programs, so nothing else is accepted.
bool IsValidVendorHost(std::string_view host);

// The build's default, overridden by the environment variable MUSICBOX_VENDOR_HOST when it
// is set; nothing when the value in force is not valid.
std::optional<std::string> ChooseVendorHost(std::string_view buildDefault, const char* environment);

}  // namespace musicbox
