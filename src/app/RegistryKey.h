#pragma once

#include "platform/KeyStore.h"

#include <QString>

#include <memory>

// One open key of the program's key store. Opened with full access, closed when destroyed.
class CRegistryKey {
public:
    // create true: the key is created, or opened when it exists; false: only opened, and a
    // failure leaves the key closed.
    CRegistryKey(KeyStore::Root root, const QString& subKey, bool create);
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Stores value as a string value named valueName (empty: the key's default value). True on
    // success; false when the key is not open or the store cannot be written.
    bool SetString(const QString& valueName, const QString& value);

    bool IsOpen() const { return m_hKey != nullptr; }

    std::unique_ptr<CKeyStoreKey> m_hKey; // null when opening failed
    bool m_bCreatedNew = false;           // disposition: the key was new
};
