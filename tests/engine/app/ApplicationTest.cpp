/*
 * Checks the process-wide settings and system hooks kept behind Application's static calls:
 * identifier, address opener, quit flag, network state, frame rate, clock and data directory. That
 * state is shared by the whole test process, so the fixture resets it on both sides of each of its
 * tests. ScopedEnv and TempDir give a test its own environment variables and files and undo them
 * on leaving scope. The interface filter is a plain function over a linked list, so its test feeds
 * it hand-built lists and needs no fixture. The last test changes the settings together and
 * expects a single Reset to bring the defaults back.
 */
#include "engine/app/Application.h"

#include "engine/core/Log.h"
#include "engine/platform/Os.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {

// Resetting before a test guards against state left by code outside this fixture; resetting after
// it drops hooks whose lambdas capture locals of the finished test by reference.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { Application::Reset(); }
    void TearDown() override { Application::Reset(); }
};

// Sets or unsets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is recorded on the first call for a name
    // alone, so a loop may set the same variable many times and the destructor still restores what
    // was there before the test.
    void Set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again, which is not the same as setting it
    // to an empty string.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Holds nullopt for a name that was not set when it was first touched.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh empty directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // Kept as a mutable string because mkdtemp overwrites the six X characters in place with
        // the name it chose.
        std::string pattern = (std::filesystem::temp_directory_path() / "longshot-app-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports failure instead of throwing, since an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // directory under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST_F(ApplicationTest, IdentifierDefaultsAndRefusesEmpty) {
    EXPECT_EQ(Application::Identifier(), "com.longshot.sniper");
    Application::SetIdentifier("com.example.other");
    EXPECT_EQ(Application::Identifier(), "com.example.other");

    // Capturing starts after the accepted change, so the one warning counted below belongs to the
    // empty identifier, which must leave the previous one in place.
    LogCapture log;
    Application::SetIdentifier("");
    EXPECT_EQ(Application::Identifier(), "com.example.other");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(ApplicationTest, OnlyWebAddressesReachTheOpenerUnchanged) {
    struct Case {
        // A std::string rather than a char pointer, so that the case with a NUL inside keeps its
        // full 25 bytes: 20 up to the slash, the NUL, then four letters.
        std::string Url;
        bool Opened;
    };
    // Accepted addresses need http or https in either letter case, "://" and a host; shell
    // characters and non-ASCII text such as the UTF-8 é pass through untouched. Refused ones have
    // another or no scheme, a missing host, something before the scheme, or a control character.
    // The last case is U+0085, a control character that takes two bytes in UTF-8, so testing
    // single bytes against 0x20 would not catch it.
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1&r=$(touch x);y|z", true},
        {"HTTPS://EXAMPLE.COM/Mixed", true},
        {"https://example.com/caf\xc3\xa9", true},
        {"https://a", true},
        {"http://[::1]:8080/", true},
        {"", false},
        {"example.com", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"https:/example.com", false},
        {"https//example.com", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {" https://example.com", false},
        {"-https://example.com", false},
        {"https://example.com/\n--help", false},
        {"https://example.com/\r\nHeader: x", false},
        {"https://exa\tmple.com", false},
        {std::string("https://example.com/\0evil", 25), false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\x1b[2J", false},
        {"https://example.com/\xc2\x85next", false},
    };
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    for (const Case& c : cases) {
        // The hook appends to a vector shared by the whole loop, so it is emptied for each case,
        // while the log capture is simply made anew.
        opened.clear();
        LogCapture log;
        EXPECT_EQ(Application::OpenURL(c.Url), c.Opened) << c.Url;
        if (c.Opened) {
            // Comparing the whole vector shows both that the hook ran exactly once and that the
            // address was not altered.
            EXPECT_EQ(opened, std::vector<std::string>{c.Url});
            EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << c.Url;
        } else {
            EXPECT_TRUE(opened.empty()) << c.Url;
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused")) << c.Url;
        }
    }
}

TEST_F(ApplicationTest, RefusalLogLineCarriesNoControlCharacters) {
    LogCapture log;
    // The address holds a line feed and an escape byte. Written raw, the first would make the log
    // show a second, invented entry.
    EXPECT_FALSE(Application::OpenURL("https://x/\n[error] forged line\x1b[0m"));
    const auto lines = log.Lines();
    // An assertion that ends the test, because the lines below index the first entry.
    ASSERT_EQ(lines.size(), 1u);
    for (char c : lines[0].Text)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << lines[0].Text;
    // The line feed must appear as the four visible characters \x0a, so the reader of the log can
    // still tell what was in the address.
    EXPECT_NE(lines[0].Text.find("\\x0a"), std::string::npos) << lines[0].Text;
}

TEST_F(ApplicationTest, WithoutAnOpenerTheAddressReachesTheSystemOpenerAsOneLiteralArgument) {
    // A stand-in xdg-open first on PATH writes down its arguments, then renames the file into place so
    // that the test never reads half of it.
    TempDir dir;
    const std::filesystem::path out = dir.Path() / "arguments";
    {
        std::ofstream script(dir.Path() / "xdg-open");
        // The script prints the argument count first and then each argument on its own line. An
        // address split at its blank would therefore show up as a count of 2.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".part' && mv '"
               << out.string() << ".part' '" << out.string() << "'\n";
    }
    // The stream creates an ordinary file without the execute bit, and a search along PATH would
    // not run it.
    std::filesystem::permissions(dir.Path() / "xdg-open", std::filesystem::perms::owner_all);
    ScopedEnv env;
    // The temporary directory comes first so that its script is found before an installed
    // xdg-open; the system directories stay because the script itself needs mv.
    env.Set("PATH", (dir.Path().string() + ":/usr/bin:/bin").c_str());
    // A hook is installed and then cleared, which shows that a null hook brings back the system
    // opener even after another was in use.
    Application::SetUrlOpener([](const std::string&) { FAIL() << "hook should be gone"; });
    Application::SetUrlOpener(nullptr);

    // Any shell that saw the address would run the substitution or split it at the blank.
    const std::string url = "https://example.com/a b;$(touch pwned)|`x`&q='1'";
    LogCapture log;
    ASSERT_TRUE(Application::OpenURL(url));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The opener runs on its own; the wait only bounds a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls for the final name, which appears only through the rename, so existence means the text
    // is complete.
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
}

TEST_F(ApplicationTest, QuitIsRequestedUntilReset) {
    EXPECT_FALSE(Application::QuitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::QuitRequested());
    // A second request must neither fail nor toggle the flag back.
    Application::Quit();
    EXPECT_TRUE(Application::QuitRequested());
    Application::ResetQuit();
    EXPECT_FALSE(Application::QuitRequested());
}

TEST_F(ApplicationTest, NetworkOverrideWinsOverTheSystem) {
    // Both values are tried, so whatever the real network state of the machine is, one of the two
    // checks contradicts it.
    Application::SetNetworkOverride(false);
    EXPECT_FALSE(Application::NetworkReachable());
    Application::SetNetworkOverride(true);
    EXPECT_TRUE(Application::NetworkReachable());
}

// Builds getifaddrs-shaped lists so the filter can be checked without touching real interfaces.
class FakeInterfaces {
public:
    // AF_UNSPEC makes an entry with a null address pointer. For AF_INET and AF_INET6 the address
    // text must be given, as it goes straight to inet_pton; for other families only the family
    // number is stored.
    FakeInterfaces& Add(unsigned flags, int family, const char* address = nullptr) {
        // Storage is added even for an entry without an address, so that one index serves both
        // addresses_ and entries_.
        auto& storage = addresses_.emplace_back();
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, address, &v4->sin_addr), 1) << address;
        } else if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, address, &v6->sin6_addr), 1) << address;
        } else {
            storage.ss_family = static_cast<sa_family_t>(family);
        }
        entries_.push_back({flags, family == AF_UNSPEC});
        return *this;
    }
    // Rebuilds the nodes from scratch, so more entries may be added after a call and the list
    // asked for again. The result points into this object and holds until the next call or its
    // destruction.
    const ifaddrs* List() {
        // Sized in full before linking, because growing the vector later would move the nodes and
        // break the ifa_next pointers.
        nodes_.assign(entries_.size(), ifaddrs{});
        for (size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].ifa_name = name_;
            nodes_[i].ifa_flags = entries_[i].Flags;
            nodes_[i].ifa_addr =
                entries_[i].NoAddress ? nullptr : reinterpret_cast<sockaddr*>(&addresses_[i]);
            nodes_[i].ifa_next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
        }
        // An empty list is a null pointer, as with getifaddrs.
        return nodes_.empty() ? nullptr : nodes_.data();
    }

private:
    struct Entry {
        unsigned Flags;
        bool NoAddress;
    };
    // A writable array, since ifa_name is a plain char pointer and a string literal would not
    // convert to it.
    char name_[5] = "eth0";
    std::vector<Entry> entries_;
    // A deque does not move its elements when one is appended, so address pointers in a list
    // handed out earlier stay valid.
    std::deque<sockaddr_storage> addresses_;
    std::vector<ifaddrs> nodes_;
};

TEST(ApplicationNetwork, OnlyRoutableAddressesOnLiveNonLoopbackInterfacesCount) {
    // Both flags are needed: the cases with just one of them expect an unreachable result.
    constexpr unsigned Live = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* Name;
        unsigned Flags;
        int Family;
        const char* Address;
        bool Reachable;
    };
    const Case cases[] = {
        {"ipv4", Live, AF_INET, "10.0.0.5", true},
        {"ipv6", Live, AF_INET6, "2001:db8::1", true},
        {"loopback v4", Live | IFF_LOOPBACK, AF_INET, "127.0.0.1", false},
        {"loopback v6", Live | IFF_LOOPBACK, AF_INET6, "::1", false},
        {"up, no carrier", IFF_UP, AF_INET, "10.0.0.5", false},
        {"down", IFF_RUNNING, AF_INET, "10.0.0.5", false},
        {"no address", Live, AF_UNSPEC, nullptr, false},
        {"link layer only", Live, AF_PACKET, nullptr, false},
        {"ipv6 link-local", Live, AF_INET6, "fe80::1", false},
        {"ipv4 link-local", Live, AF_INET, "169.254.3.4", false},
    };
    for (const Case& c : cases) {
        FakeInterfaces interfaces;
        interfaces.Add(c.Flags, c.Family, c.Address);
        EXPECT_EQ(Os::AnyInterfaceReachable(interfaces.List()), c.Reachable) << c.Name;
    }

    EXPECT_FALSE(Os::AnyInterfaceReachable(nullptr));
    // Four entries that each fail for a different reason must not add up to a reachable one;
    // adding a single good address then flips the answer, although it comes last in the list.
    FakeInterfaces mixed;
    mixed.Add(Live | IFF_LOOPBACK, AF_INET, "127.0.0.1")
        .Add(Live, AF_PACKET)
        .Add(IFF_UP, AF_INET, "192.168.1.4")
        .Add(Live, AF_INET6, "fe80::2");
    EXPECT_FALSE(Os::AnyInterfaceReachable(mixed.List()));
    mixed.Add(Live, AF_INET6, "2a00:1450::8");
    EXPECT_TRUE(Os::AnyInterfaceReachable(mixed.List()));
}

TEST_F(ApplicationTest, TargetFrameRateTreatsNonPositiveAsUnlimited) {
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    // Zero and negative requests are all stored as -1, so -30 reads back as -1, while 1 is the
    // smallest value kept as given.
    for (const auto& [requested, stored] : {std::pair{60, 60}, std::pair{1, 1}, std::pair{0, -1},
                                            std::pair{-30, -1}, std::pair{144, 144}, std::pair{-1, -1}}) {
        Application::SetTargetFrameRate(requested);
        EXPECT_EQ(Application::TargetFrameRate(), stored) << requested;
    }
}

TEST_F(ApplicationTest, ClockCanBeReplacedAndRestored) {
    LocalDateTime fake{2024, 2, 29, 23, 59, 58};
    // Captured by reference, so changing the variable below moves the clock without installing it
    // again.
    Application::SetClock([&] { return fake; });
    EXPECT_EQ(Application::LocalNow(), fake);
    EXPECT_EQ(Application::LocalNowText(), "02/29/2024 23:59:58");
    // Three seconds from 23:59:58 pass midnight on a leap day, giving 00:00:01 on March 1.
    fake = fake.AddSeconds(3);
    EXPECT_EQ(Application::LocalNowText(), "03/01/2024 00:00:01");

    Application::SetClock(nullptr);
    // The real clock cannot be compared with a fixed value, so the reading is held between two
    // others taken just before and after it.
    const LocalDateTime before = LocalDateTime::Now();
    const LocalDateTime now = Application::LocalNow();
    const LocalDateTime after = LocalDateTime::Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST_F(ApplicationTest, DataDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* XdgDataHome;
        const char* Home;
        const char* Expected;
    };
    // XDG_DATA_HOME counts only when it is an absolute path; unset, empty or relative values fall
    // back to .local/share under HOME. When it is usable, HOME may be missing.
    const Case cases[] = {
        {"/xdg/data", "/home/p", "/xdg/data/longshot"},
        {"/xdg/data/", "/home/p", "/xdg/data/longshot"},
        {nullptr, "/home/p", "/home/p/.local/share/longshot"},
        {"", "/home/p", "/home/p/.local/share/longshot"},
        {"relative/data", "/home/p", "/home/p/.local/share/longshot"},
        {"/xdg/data", nullptr, "/xdg/data/longshot"},
    };
    ScopedEnv env;
    for (const Case& c : cases) {
        env.Set("XDG_DATA_HOME", c.XdgDataHome);
        env.Set("HOME", c.Home);
        EXPECT_EQ(Application::DataDirectory().lexically_normal(), std::filesystem::path(c.Expected))
            << (c.XdgDataHome ? c.XdgDataHome : "(unset)") << " / " << (c.Home ? c.Home : "(unset)");
    }
}

TEST_F(ApplicationTest, DataDirectoryWithoutHomeUsesTheUserDatabase) {
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] == '\0')
        GTEST_SKIP() << "no user database entry";
    // Copied into a path at once, because getpwuid returns static storage that a later lookup may
    // overwrite.
    const std::filesystem::path expected = std::filesystem::path(user->pw_dir) / ".local/share/longshot";
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", nullptr);
    env.Set("HOME", nullptr);
    EXPECT_EQ(Application::DataDirectory(), expected);
}

TEST_F(ApplicationTest, DataDirectoryOverrideWinsUntilCleared) {
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", "/xdg/data");
    Application::SetDataDirectory("/flag/dir");
    EXPECT_EQ(Application::DataDirectory(), std::filesystem::path("/flag/dir"));
    // An empty path clears the override, and the environment decides again.
    Application::SetDataDirectory({});
    EXPECT_EQ(Application::DataDirectory(), std::filesystem::path("/xdg/data/longshot"));
}

TEST_F(ApplicationTest, ResetRestoresEveryDefault) {
    ScopedEnv env;
    // Fixes the default data directory, so the check after the reset does not depend on who runs
    // the test.
    env.Set("XDG_DATA_HOME", "/xdg/data");
    Application::SetIdentifier("com.example.other");
    bool hookCalled = false;
    Application::SetUrlOpener([&](const std::string&) { hookCalled = true; });
    Application::Quit();
    // Forced to the opposite of what the system says, so going back to the system shows.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    const bool systemReachable = Os::AnyInterfaceReachable(interfaces);
    freeifaddrs(interfaces);
    Application::SetNetworkOverride(!systemReachable);
    Application::SetTargetFrameRate(30);
    Application::SetClock([] { return LocalDateTime{1999, 1, 1, 0, 0, 0}; });
    Application::SetDataDirectory("/flag/dir");

    Application::Reset();

    EXPECT_EQ(Application::Identifier(), "com.longshot.sniper");
    EXPECT_FALSE(Application::QuitRequested());
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    EXPECT_EQ(Application::DataDirectory(), std::filesystem::path("/xdg/data/longshot"));
    // The fake clock stood in 1999, so a time after 2020 shows that the real one is back.
    EXPECT_GT(Application::LocalNow(), (LocalDateTime{2020, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Application::NetworkReachable(), systemReachable);
    // The opener hook is gone: the address goes to the system, which finds no browser on an empty PATH.
    TempDir emptyPath;
    env.Set("PATH", emptyPath.Path().c_str());
    // True here means that the address was accepted and passed on, not that a browser opened.
    EXPECT_TRUE(Application::OpenURL("https://example.com"));
    EXPECT_FALSE(hookCalled);
}

} // namespace
} // namespace engine
