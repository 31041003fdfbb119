/*
 * Maps the pipe handle to the process id at its other end, opens that process and compares the
 * user SID in its token with this process's own. A step that fails yields false or an empty SID,
 * which also ends in false.
 */
#include <memory>
#include <vector>

#include "platform/owner_peer.h"
#include "platform/windows_api_windows.h"

namespace zelvan {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user's SID of `process`'s token, as bytes; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) {
        return {};
    }
    const Handle token(raw);
    // The first call only reports the size needed, since a SID's length varies.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

}  // namespace

bool ownerPeerIsThisUser(std::intptr_t descriptor) {
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG server = 0;
    ULONG client = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &server) ||
        !::GetNamedPipeClientProcessId(pipe, &client)) {
        return false;
    }
    // The server asks about its client, a client about the server.
    const DWORD self = ::GetCurrentProcessId();
    // With server 40 and client 72, process 40 gets 72 and process 72 gets 40.
    const ULONG peer = server == self ? client : server;
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer));
    if (!process) {
        return false;
    }
    const std::vector<unsigned char> own = tokenUser(::GetCurrentProcess());
    // Two unreadable tokens would compare equal as empty vectors, hence the check on our own.
    return !own.empty() && tokenUser(process.get()) == own;
}

}  // namespace zelvan
