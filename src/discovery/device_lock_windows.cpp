#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "discovery/device_lock.h"

namespace rqt60 {

namespace {

// What a holder writes, and what is read back of it: a line of words, no more.
constexpr size_t kHolderTextLimit = 200;

// Object names for any identity: a device's name may hold any byte, so the names carry a hash of
// it. Two devices whose identities share a 64-bit hash would exclude each other, nothing worse.
std::string ObjectName(const std::string& identity, const char* what) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char c : identity) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "rqt60-device-%016llx-%s",
                  static_cast<unsigned long long>(hash), what);
    return name;
}

// Who holds the lock, from the block the holder left: printable words only.
std::string ReadHolder(const std::string& identity) {
    HANDLE block = ::OpenFileMappingA(FILE_MAP_READ, FALSE, ObjectName(identity, "holder").c_str());
    if (block == nullptr) return "another program";
    std::string holder;
    if (const auto* text = static_cast<const char*>(
            ::MapViewOfFile(block, FILE_MAP_READ, 0, 0, kHolderTextLimit))) {
        holder.assign(text, strnlen(text, kHolderTextLimit - 1));
        ::UnmapViewOfFile(text);
    }
    ::CloseHandle(block);
    holder.erase(
        std::remove_if(holder.begin(), holder.end(), [](char c) { return c < 0x20 || c > 0x7E; }),
        holder.end());
    return holder.empty() ? "another program" : holder;
}

}  // namespace

DeviceLock DeviceLock::Take(const std::string& identity, const std::string& holder,
                            std::string* heldBy) {
    if (identity.empty()) return DeviceLock(Hold{}, true);
    HANDLE mutex = ::CreateMutexA(nullptr, TRUE, ObjectName(identity, "lock").c_str());
    // No mutex at all: the device is not guarded, but a run that cannot guard it must not be
    // refused for it either.
    if (mutex == nullptr) return DeviceLock(Hold{}, true);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        if (heldBy) *heldBy = ReadHolder(identity);
        return {};
    }
    Hold hold{reinterpret_cast<std::intptr_t>(mutex), -1};
    HANDLE block = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        kHolderTextLimit, ObjectName(identity, "holder").c_str());
    if (block != nullptr) {
        if (auto* text = static_cast<char*>(
                ::MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, kHolderTextLimit))) {
            const size_t n = std::min(holder.size(), kHolderTextLimit - 1);
            std::memcpy(text, holder.data(), n);
            text[n] = '\0';
            ::UnmapViewOfFile(text);
        }
        hold.words = reinterpret_cast<std::intptr_t>(block);
    }
    return DeviceLock(hold, true);
}

std::string DeviceLock::HeldBy(const std::string& identity) {
    if (identity.empty()) return {};
    HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, ObjectName(identity, "lock").c_str());
    if (mutex == nullptr) return {};
    ::CloseHandle(mutex);
    return ReadHolder(identity);
}

void DeviceLock::ReleaseHold(const Hold& hold) {
    if (hold.words != -1) ::CloseHandle(reinterpret_cast<HANDLE>(hold.words));
    if (hold.lock != -1) ::CloseHandle(reinterpret_cast<HANDLE>(hold.lock));
}

std::string DeviceLockHolder(const std::string& program, int copy) {
    return program + ", copy " + std::to_string(copy) + ", process " +
           std::to_string(static_cast<unsigned long>(::GetCurrentProcessId()));
}

}  // namespace rqt60
