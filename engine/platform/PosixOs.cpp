/*
 * Answers from the C library's interface list and user database, keeping no state between calls;
 * the list walk is separate from fetching and freeing the list, so it also runs on a hand-built
 * one.
 */
#include "engine/platform/Os.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace engine::Os {
namespace {
// Reads anything but AF_INET as IPv6, so the caller must filter out other families first.
bool IsLinkLocal(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u; // 169.254/16
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
}
} // namespace

bool AnyInterfaceReachable(const ifaddrs* interfaces) {
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        // An interface may have no address, so this comes before the family is read.
        if (i->ifa_addr == nullptr) continue;
        if (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_RUNNING) == 0) continue;
        // Every up interface gets an fe80:: address; it says nothing about reaching a server.
        if (IsLinkLocal(i->ifa_addr)) continue;
        return true;
    }
    return false;
}

std::optional<bool> NetworkReachable(std::string& error) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const bool reachable = AnyInterfaceReachable(interfaces);
    freeifaddrs(interfaces);
    return reachable;
}

std::optional<std::filesystem::path> HomeFromUserDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to suggest.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing user is no error: the call returns 0 and leaves found null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::nullopt;
    // pw_dir points into buffer, so the path copies it before buffer goes.
    return std::filesystem::path(found->pw_dir);
}

} // namespace engine::Os
