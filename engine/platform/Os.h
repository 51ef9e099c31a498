// The operating-system queries the application services make that SDL does not cover: network
// interfaces and the user database. POSIX (Linux desktops, Android); the only place they are made.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct ifaddrs;

namespace engine::Os {

// True when some interface of the list is not loopback, is up and running, and has an IPv4 or IPv6
// address that is not link-local. Null is an empty list.
bool AnyInterfaceReachable(const ifaddrs* interfaces);
// AnyInterfaceReachable over the system's interfaces now; none with `error` set when they cannot be
// listed. Asks the system on every call.
std::optional<bool> NetworkReachable(std::string& error);
// The current user's home folder from the user database; none when it has no entry or no home.
std::optional<std::filesystem::path> HomeFromUserDatabase();

} // namespace engine::Os
