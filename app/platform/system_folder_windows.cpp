/*
 * Asks Windows for the system folder's path and appends the file name, without checking that such
 * a file exists.
 */
#include "platform/system_folder_windows.h"

#include "platform/windows_api_windows.h"

namespace zelvan::win {

std::wstring systemProgramPath(const std::wstring& fileName) {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0) {
            return {};
        }
        // A successful length leaves out the terminating zero, so it stays below the buffer size.
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);  // too small: `length` includes the terminating zero
    }
    return folder + L"\\" + fileName;
}

}  // namespace zelvan::win
