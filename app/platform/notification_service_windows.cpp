// Windows: toast notifications of an unpackaged desktop application, through the documented WinRT
// toast API (Windows.UI.Notifications) used from the C++/WinRT headers, with the click callback
// as a classic COM class (INotificationActivationCallback) as the Windows documentation
// describes. Set-up registers, for the current user:
//   Software\Classes\AppUserModelId\<app id>   DisplayName, CustomActivator = {GUID}
//   Software\Classes\CLSID\{GUID}\LocalServer32 = "<this program>" -ToastActivated
// so a click reaches the running process through its registered class object, and a click on a
// toast whose process has ended starts the program with -ToastActivated and then calls it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// unknwn.h before the C++/WinRT headers lets winrt::implements serve classic COM interfaces.
#include <NotificationActivationCallback.h>
#include <objbase.h>
#include <unknwn.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>
#include <winrt/base.h>

// Qt after the WinRT headers, so that its keyword macros never reach them.
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "async/one_shot.h"
#include "core/errors.h"
#include "core/external_link.h"
#include "core/lang.h"
#include "platform/notification_service.h"

namespace zelvan {
namespace {

using winrt::Windows::Data::Xml::Dom::XmlDocument;
using winrt::Windows::UI::Notifications::ToastNotification;
using winrt::Windows::UI::Notifications::ToastNotificationManager;
using winrt::Windows::UI::Notifications::ToastNotifier;

// The argument the system starts the program with for a click on a toast.
const QString kToastActivatedArg = QStringLiteral("-ToastActivated");
// Toasts of this application share one group; the tag (our id) picks the one to replace.
constexpr wchar_t kToastGroup[] = L"zelvan";
// How long a program started by a click waits for the system to hand it that click.
constexpr std::chrono::milliseconds kLaunchClickWait{5'000};

std::wstring widen(const std::string& text) {
    return std::wstring(winrt::to_hstring(text));
}

std::string unavailable(const winrt::hresult_error& error) {
    return zelvan::tr("Системные уведомления недоступны: ",
                      "System notifications are not available: ") +
           winrt::to_string(error.message());
}

void setRegistryText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
        status =
            RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    winrt::check_win32(status);
}

class ToastNotificationService;

// Clicks arrive on a COM thread; this hands them to the event loop while the service exists.
struct ClickRelay {
    std::mutex mutex;
    ToastNotificationService* service = nullptr;
    QObject* context = nullptr;  // lives on the event loop's thread; null once the service ends

    void arrive(std::string arguments);
};

struct Activator : winrt::implements<Activator, INotificationActivationCallback> {
    explicit Activator(std::shared_ptr<ClickRelay> relay) : relay_(std::move(relay)) {}

    HRESULT __stdcall Activate(LPCWSTR /*appUserModelId*/, LPCWSTR invokedArgs,
                               const NOTIFICATION_USER_INPUT_DATA* /*data*/,
                               ULONG /*count*/) noexcept final {
        try {
            relay_->arrive(invokedArgs != nullptr ? winrt::to_string(invokedArgs) : std::string());
        } catch (...) {
            return winrt::to_hresult();
        }
        return S_OK;
    }

    std::shared_ptr<ClickRelay> relay_;
};

struct ActivatorFactory : winrt::implements<ActivatorFactory, IClassFactory> {
    explicit ActivatorFactory(std::shared_ptr<ClickRelay> relay) : relay_(std::move(relay)) {}

    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept final {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        try {
            return winrt::make<Activator>(relay_)->QueryInterface(iid, result);
        } catch (...) {
            return winrt::to_hresult();
        }
    }

    HRESULT __stdcall LockServer(BOOL /*lock*/) noexcept final { return S_OK; }

    std::shared_ptr<ClickRelay> relay_;
};

class ToastNotificationService final : public NotificationService {
public:
    ToastNotificationService()
        : relay_(std::make_shared<ClickRelay>()), context_(std::make_unique<QObject>()) {
        relay_->service = this;
        relay_->context = context_.get();
        awaitingLaunchClick_ =
            QCoreApplication::arguments().contains(kToastActivatedArg, Qt::CaseInsensitive);
    }

    ~ToastNotificationService() override {
        {
            const std::lock_guard lock(relay_->mutex);
            relay_->service = nullptr;
            relay_->context = nullptr;
        }
        if (registration_ != 0) {
            CoRevokeClassObject(registration_);
        }
        // Deleting the context drops clicks already queued for this service.
        context_.reset();
    }

    QCoro::Task<> setUp(Identity identity, ClickHandler onClick) override {
        onClick_ = std::move(onClick);
        if (registration_ != 0) {
            co_return;
        }
        try {
            // The GUI toolkit has normally entered an apartment already; otherwise this thread
            // joins a single-threaded one for the rest of the process.
            static_cast<void>(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            const std::wstring appId = widen(identity.appId);
            const std::wstring clsidText = L"{" + widen(identity.guid) + L"}";
            const std::wstring program =
                QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
            const std::wstring appKey = L"Software\\Classes\\AppUserModelId\\" + appId;
            setRegistryText(appKey, L"DisplayName", widen(identity.appName));
            setRegistryText(appKey, L"CustomActivator", clsidText);
            setRegistryText(L"Software\\Classes\\CLSID\\" + clsidText + L"\\LocalServer32", nullptr,
                            L"\"" + program + L"\" " + kToastActivatedArg.toStdWString());

            notifier_ = ToastNotificationManager::CreateToastNotifier(winrt::hstring(appId));
            CLSID clsid{};
            winrt::check_hresult(CLSIDFromString(clsidText.c_str(), &clsid));
            DWORD registration = 0;
            winrt::check_hresult(
                CoRegisterClassObject(clsid, winrt::make<ActivatorFactory>(relay_).get(),
                                      CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &registration));
            registration_ = registration;
        } catch (const winrt::hresult_error& error) {
            notifier_ = nullptr;
            throw MessageError(unavailable(error));
        }
    }

    QCoro::Task<std::optional<std::string>> launchPayload() override {
        if (awaitingLaunchClick_ && !launchClick_.hasResult()) {
            co_await launchClick_.wait(kLaunchClickWait);
        }
        // Later clicks go to the handler, also when the system never delivered this one.
        awaitingLaunchClick_ = false;
        co_return std::exchange(launchArguments_, std::nullopt);
    }

    QCoro::Task<> show(std::int64_t id, std::string title, std::string body,
                       std::optional<std::string> payload) override {
        if (!notifier_) {
            throw MessageError(zelvan::tr("Системные уведомления не настроены",
                                          "System notifications are not set up"));
        }
        try {
            // Texts go in as text nodes, so no character of theirs can change the document.
            XmlDocument document;
            document.LoadXml(
                L"<toast><visual><binding template=\"ToastGeneric\"><text/><text/></binding>"
                L"</visual></toast>");
            const auto texts = document.GetElementsByTagName(L"text");
            texts.Item(0).AppendChild(document.CreateTextNode(winrt::to_hstring(title)));
            texts.Item(1).AppendChild(document.CreateTextNode(winrt::to_hstring(body)));
            if (payload && !payload->empty()) {
                document.DocumentElement().SetAttribute(L"launch", winrt::to_hstring(*payload));
                // The click callback never reaches an elevated program that has no package, so
                // a link the program would open anyway is opened by Windows itself.
                if (isOpenableLink(*payload)) {
                    document.DocumentElement().SetAttribute(L"activationType", L"protocol");
                }
            }
            ToastNotification toast(document);
            toast.Tag(winrt::to_hstring(std::to_string(id)));
            toast.Group(kToastGroup);
            notifier_.Show(toast);
        } catch (const winrt::hresult_error& error) {
            throw MessageError(zelvan::tr("Не удалось показать уведомление: ",
                                          "Could not show the notification: ") +
                               winrt::to_string(error.message()));
        }
        co_return;
    }

    // On the event loop: a click's launch arguments, which are the payload.
    void clicked(std::string arguments) {
        if (awaitingLaunchClick_ && !launchClick_.hasResult()) {
            // The click that started this process is handed out by launchPayload.
            launchArguments_ = std::move(arguments);
            launchClick_.give(true);
            return;
        }
        if (onClick_) {
            onClick_(arguments);
        }
    }

private:
    std::shared_ptr<ClickRelay> relay_;
    std::unique_ptr<QObject> context_;
    ClickHandler onClick_;
    ToastNotifier notifier_{nullptr};
    DWORD registration_ = 0;
    bool awaitingLaunchClick_ = false;
    OneShot launchClick_;
    std::optional<std::string> launchArguments_;
};

void ClickRelay::arrive(std::string arguments) {
    const std::lock_guard lock(mutex);
    if (context == nullptr) {
        return;
    }
    ToastNotificationService* const target = service;
    QMetaObject::invokeMethod(
        context, [target, arguments = std::move(arguments)] { target->clicked(arguments); },
        Qt::QueuedConnection);
}

}  // namespace

std::unique_ptr<NotificationService> makeSystemNotificationService() {
    return std::make_unique<ToastNotificationService>();
}

}  // namespace zelvan
