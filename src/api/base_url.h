#pragma once
#include <string>
#include <string_view>

// The service's address, fixed when the program is built.
std::string built_in_base_url();

// The host (with its port, when the address names one) of an address such as
// "https://kestrow.app" or "http://127.0.0.1:8080/x"; empty when the address has none.
std::string host_of_url(std::string_view url);

// The site's host name as shown in texts: the host of the built-in service address.
std::string site_host();
