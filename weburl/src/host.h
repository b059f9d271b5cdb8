#pragma once
// The host parser and serialisers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

// Runs the host parser on input (UTF-8) and writes the serialised host to out. False on failure.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

// The domain parser: domain (UTF-8, already percent-decoded) to its ASCII form.
bool domain_parser(std::string_view domain, bool be_strict, std::string& out);

bool ends_in_a_number(std::string_view input);

// IPv4 parser on an ASCII domain; nullopt on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void serialize_ipv4(std::uint32_t address, std::string& out);

}  // namespace weburl::detail
