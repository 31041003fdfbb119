// zelvan-firewall: puts the lockdown's nftables table in place or takes it away. It is the one
// program of Zelvan that holds CAP_NET_ADMIN besides the core (given at install time, like the
// core's), so it does as little as it can: it reads one request of a few fixed lines from its
// standard input (core/firewall/lockdown_request.h), refuses anything else, writes the ruleset
// itself from the parsed request (core/firewall/nft_ruleset.h) and hands it to `nft -f -`. It takes
// no arguments, reads no file, trusts no environment variable and starts no shell; nft is found
// at its fixed system paths and runs with an environment of its own. docs/security.md describes
// what it accepts.
//
// Exit status: 0 done (for "block status" it prints "on" or "off"), 1 nft failed (its messages
// on standard error), 2 the request was refused.
#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/firewall/lockdown_request.h"
#include "core/firewall/nft_ruleset.h"

namespace {

using zelvan::LockdownRead;
using zelvan::LockdownRequest;

constexpr int kFailed = 1;
constexpr int kRefused = 2;

// Where Debian and the other distributions put nft; never looked up on the caller's PATH.
constexpr std::array<const char*, 4> kNftPaths = {"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft",
                                                  "/bin/nft"};

int refuse(const std::string& why) {
    std::fprintf(stderr, "zelvan-firewall: %s\n", why.c_str());
    return kRefused;
}

// The whole standard input, or nullopt when it is longer than a request can be.
std::optional<std::string> readRequest() {
    std::string text;
    char buffer[512];
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > LockdownRequest::kMaxText) {
            return std::nullopt;
        }
    }
}

// A file capability ends at exec unless it is ambient: nft carries none of its own.
void passNetAdminToNft() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    data[0].inheritable |= data[0].permitted & (1U << CAP_NET_ADMIN);
    if (::syscall(SYS_capset, &header, data) != 0) {
        return;
    }
    // Fails when the capability is not held; nft then reports the missing permission itself.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0);
}

const char* nftPath() {
    for (const char* path : kNftPaths) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return nullptr;
}

// Runs nft with `arguments`, `input` on its standard input; its standard output is returned
// when `output` is given, else passed through. The exit status, or -1 when it did not run.
int runNft(std::vector<const char*> arguments, const std::string& input, std::string* output) {
    const char* nft = nftPath();
    if (nft == nullptr) {
        std::fprintf(stderr, "zelvan-firewall: nft is not installed\n");
        return -1;
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    arguments.insert(arguments.begin(), nft);
    arguments.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* environment[] = {path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, nft, &actions, nullptr,
                                    const_cast<char* const*>(arguments.data()), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        std::fprintf(stderr, "zelvan-firewall: cannot run nft: %s\n", std::strerror(spawned));
        return -1;
    }
    // A ruleset is a few kilobytes: far below a pipe's buffer, so writing first cannot block
    // against nft's output.
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (output != nullptr) {
            output->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether our table is there: a line of its own in nft's list of tables.
int printStatus() {
    std::string tables;
    if (runNft({"list", "tables"}, "", &tables) != 0) {
        return kFailed;
    }
    const std::string ours =
        "table " + std::string(zelvan::kNftFamily) + " " + std::string(zelvan::kNftTable);
    std::string_view rest(tables);
    bool found = false;
    while (!rest.empty() && !found) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        found = rest.substr(0, end) == ours;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::printf("%s\n", found ? "on" : "off");
    return 0;
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) {
        return refuse("takes no arguments; the request comes on standard input");
    }
    const std::optional<std::string> text = readRequest();
    if (!text) {
        return refuse("the request is too long");
    }
    const LockdownRead parsed = LockdownRequest::read(*text);
    if (!parsed.request) {
        return refuse(parsed.error);
    }
    passNetAdminToNft();
    if (parsed.request->action == LockdownRequest::Action::Status) {
        return printStatus();
    }
    return runNft({"-f", "-"}, zelvan::nftRuleset(*parsed.request), nullptr) == 0 ? 0 : kFailed;
}
