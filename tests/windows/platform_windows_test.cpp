// The Windows files that need no Qt, against the real system calls (wine64 here).
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/errors.h"
#include "platform/device_info.h"
#include "platform/device_info_windows.h"
#include "platform/owner_peer.h"
#include "platform/store_files.h"
#include "platform/system_folder_windows.h"
#include "platform/url_schemes_windows.h"
#include "platform/win_job.h"
#include "platform/windows_api_windows.h"
#include "text/file_path.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, named in Cyrillic like a Russian user's
// profile, removed afterwards.
class CyrillicFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  pathFromUtf8("Дмитрий-" + std::to_string(GetCurrentProcessId())) / "zelvan";
        fs::remove_all(folder_.parent_path());
    }
    void TearDown() override { fs::remove_all(folder_.parent_path()); }

    fs::path folder_;
};

TEST_F(CyrillicFolder, StoreSealsWritesAndReadsBack) {
    store_platform::ensurePrivateFolder(folder_);
    ASSERT_TRUE(fs::is_directory(folder_));
    const fs::path file = folder_ / "settings";
    EXPECT_EQ(store_platform::readFile(file), std::nullopt);

    const std::string value = R"({"name":"Сервер ✓"})";
    const std::string sealed = store_platform::seal(value);
    EXPECT_EQ(sealed.find("Сервер"), std::string::npos);  // not kept in the clear
    store_platform::replaceFile(file, sealed);
    store_platform::replaceFile(file, store_platform::seal(value + " "));
    const std::optional<std::string> read = store_platform::readFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(store_platform::unseal(*read), value + " ");
    EXPECT_EQ(store_platform::unseal("not sealed"), std::nullopt);
    // Only the file itself is left: the temporary one was moved over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(CyrillicFolder, ReplacingWaitsForAnotherHandleOnTheFile) {
    store_platform::ensurePrivateFolder(folder_);
    const fs::path file = folder_ / "list";
    store_platform::replaceFile(file, "old");
    // Readers like ours share everything; an antivirus or the indexer may share only reading.
    for (const DWORD sharing :
         {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(sharing);
        HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::thread release([reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            CloseHandle(reader);
        });
        EXPECT_NO_THROW(store_platform::replaceFile(file, "new"));
        release.join();
        EXPECT_EQ(store_platform::readFile(file), "new");
        store_platform::replaceFile(file, "old");
    }
}

TEST_F(CyrillicFolder, FailuresNameThePathInUtf8AndTheSystemsError) {
    // The folder was never made: creating the temporary file fails with ERROR_PATH_NOT_FOUND.
    try {
        store_platform::replaceFile(folder_ / "settings", "x");
        FAIL() << "no error";
    } catch (const StoreError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Дмитрий"), std::string::npos) << text;
        EXPECT_NE(text.find("error 3"), std::string::npos) << text;
    }
    // A folder where the file should be: the move is refused, and that refusal is reported,
    // not what removing the temporary file left in the last error.
    store_platform::ensurePrivateFolder(folder_ / "settings");
    try {
        store_platform::replaceFile(folder_ / "settings", "x");
        FAIL() << "no error";
    } catch (const StoreError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("cannot replace"), std::string::npos) << text;
        EXPECT_EQ(text.find("error 0"), std::string::npos) << text;
    }
}

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

TEST(SystemFolder, NamesTheProgramInTheSystemFolderNeverABareName) {
    const std::wstring ipconfig = win::systemProgramPath(L"ipconfig.exe");
    EXPECT_TRUE(lower(ipconfig).ends_with(L"\\system32\\ipconfig.exe")) << ipconfig;
    EXPECT_TRUE(fs::is_regular_file(ipconfig));
}

// A registry key of the test's own under HKEY_CURRENT_USER, removed afterwards.
class TestRegistryKey : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

    static void set(const std::wstring& subKey, const wchar_t* name, const std::wstring& value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kKey) + subKey).c_str(), name,
                                  REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    static constexpr wchar_t kKey[] = L"Software\\ZelvanTests";
};

TEST_F(TestRegistryKey, VersionFallsBackPerValue) {
    struct Case {
        const wchar_t* displayVersion;
        const wchar_t* releaseId;
        std::string expected;
    };
    const Case cases[] = {
        {L"22H2", L"2009", "22H2"},
        {nullptr, L"1909", "1909"},  // Windows 10 before 20H2
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        set(L"\\Version", L"ProductName", L"Windows 10 Pro");
        set(L"\\Version", L"CurrentBuildNumber", L"19045");
        if (c.displayVersion != nullptr) {
            set(L"\\Version", L"DisplayVersion", c.displayVersion);
        }
        if (c.releaseId != nullptr) {
            set(L"\\Version", L"ReleaseId", c.releaseId);
        }
        const DeviceFacts facts =
            win::readVersionFacts(HKEY_CURRENT_USER, std::wstring(kKey) + L"\\Version");
        EXPECT_EQ(facts.productName, "Windows 10 Pro");
        EXPECT_EQ(facts.displayVersion, c.expected);
        EXPECT_EQ(facts.build, "19045");
    }
}

TEST_F(TestRegistryKey, AMissingRequiredValueIsNamed) {
    set(L"\\Version", L"ProductName", L"Windows 10 Pro");
    try {
        win::readVersionFacts(HKEY_CURRENT_USER, std::wstring(kKey) + L"\\Version");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("CurrentBuildNumber"), std::string::npos);
    }
}

TEST(DeviceInfo, ReadsThisSystem) {
    const DeviceFacts facts = readDeviceFacts();
    EXPECT_FALSE(facts.productName.empty());
    EXPECT_FALSE(facts.build.empty());
    EXPECT_FALSE(facts.computerName.empty());
}

std::wstring ownPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, length);
}

TEST_F(TestRegistryKey, LinkSchemesAreClaimedOnlyWhenFreeOrStale) {
    const std::wstring classes = std::wstring(kKey) + L"\\Classes";
    const std::wstring program = L"C:\\Program Files\\Zelvan\\zelvan.exe";
    // Another program that exists keeps zelvan://; happ:// names one that was removed.
    set(L"\\Classes\\zelvan\\shell\\open\\command", nullptr, L"\"" + ownPath() + L"\" \"%1\"");
    set(L"\\Classes\\happ\\shell\\open\\command", nullptr, L"C:\\gone\\old.exe %1");

    EXPECT_TRUE(win::registerUrlSchemes(program, HKEY_CURRENT_USER, classes));
    EXPECT_EQ(win::urlSchemeProgram(HKEY_CURRENT_USER, classes, L"zelvan"), ownPath());
    EXPECT_EQ(win::urlSchemeProgram(HKEY_CURRENT_USER, classes, L"happ"), program);

    // Missing altogether: claimed, as a URL protocol whose command passes the link.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    EXPECT_TRUE(win::registerUrlSchemes(program, HKEY_CURRENT_USER, classes));
    for (const wchar_t* scheme : win::kUrlSchemes) {
        const std::wstring key = classes + L"\\" + scheme;
        wchar_t command[512];
        DWORD bytes = sizeof command;
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (key + L"\\shell\\open\\command").c_str(),
                               nullptr, RRF_RT_REG_SZ, nullptr, command, &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::wstring(command), L"\"" + program + L"\" \"%1\"");
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"URL Protocol", RRF_RT_REG_SZ,
                               nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
}

fs::path besideThisTest(const char* program) {
    return fs::path(ownPath()).parent_path() / program;
}

// A started program with its standard output on a pipe.
struct Started {
    PROCESS_INFORMATION info{};
    HANDLE output = nullptr;

    ~Started() {
        if (info.hProcess != nullptr) {
            TerminateProcess(info.hProcess, 9);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        if (output != nullptr) {
            CloseHandle(output);
        }
    }

    std::string readLine() const {
        std::string line;
        char c = 0;
        DWORD n = 0;
        while (ReadFile(output, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
            if (c != '\r') {  // the C library writes text lines with CR LF
                line += c;
            }
        }
        return line;
    }

    DWORD waitForExit(DWORD milliseconds) const {
        if (WaitForSingleObject(info.hProcess, milliseconds) != WAIT_OBJECT_0) {
            return STILL_ACTIVE;
        }
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

void start(Started& started, const fs::path& program, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&started.output, &write, &inherit, 0));
    SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    const BOOL ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started.info);
    CloseHandle(write);
    ASSERT_TRUE(ok) << GetLastError();
}

TEST(WinJob, ChildAndTheGrandchildItStartsAtOnceEndWhenTheParentIsKilled) {
    Started parent;
    start(parent, besideThisTest(ZELVAN_JOB_DRIVER), L"parent");
    std::istringstream ids(parent.readLine());
    DWORD childId = 0;
    DWORD grandchildId = 0;
    ids >> childId >> grandchildId;
    ASSERT_NE(childId, 0u);
    ASSERT_NE(grandchildId, 0u);
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, childId);
    HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, grandchildId);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(grandchild, nullptr);

    // From outside, as Task Manager's End task does: the parent gets no chance to clean up.
    ASSERT_TRUE(TerminateProcess(parent.info.hProcess, 1));
    EXPECT_EQ(WaitForSingleObject(child, 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(grandchild, 10'000), WAIT_OBJECT_0);
    CloseHandle(child);
    CloseHandle(grandchild);
}

TEST(WinJob, AttachRefusesAProcessThatIsGoneAndStillServesTheNextOne) {
    // Process ids are multiples of four; this one is never handed out.
    EXPECT_FALSE(WinJob::attach(0xFFFFFFF3u));
    Started sleeper;
    start(sleeper, besideThisTest(ZELVAN_JOB_DRIVER), L"sleeper");
    EXPECT_TRUE(WinJob::attach(sleeper.info.dwProcessId));
}

TEST(SessionMutex, ASecondCopyFindsTheFirstAndBringsItsWindowForward) {
    Started first;
    start(first, besideThisTest(ZELVAN_SESSION_DRIVER), L"first");
    ASSERT_EQ(first.readLine(), "ready");
    Started second;
    start(second, besideThisTest(ZELVAN_SESSION_DRIVER), L"second");
    EXPECT_EQ(second.waitForExit(10'000), 0u);
    EXPECT_EQ(first.waitForExit(15'000), 0u);  // 0: its hidden window was shown
}

// Both ends of the owner's pipe see a process of the same user at the other end.
TEST(OwnerPeer, BothEndsOfAPipeOfTheUserSeeTheUser) {
    const std::wstring name =
        L"\\\\.\\pipe\\zelvan-peer-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                         PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ownerPeerIsThisUser(reinterpret_cast<std::intptr_t>(server)));
    EXPECT_TRUE(ownerPeerIsThisUser(reinterpret_cast<std::intptr_t>(client)));
    CloseHandle(client);
    CloseHandle(server);
    // Not a pipe: nobody can be told apart.
    EXPECT_FALSE(ownerPeerIsThisUser(reinterpret_cast<std::intptr_t>(GetCurrentProcess())));
}

}  // namespace
}  // namespace zelvan
