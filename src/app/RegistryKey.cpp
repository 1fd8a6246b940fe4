/*
 * Keeps a key store key only when it opened; a failed open leaves m_hKey null and m_bCreatedNew
 * false, so SetString then returns false without touching the store.
 */
#include "app/RegistryKey.h"

CRegistryKey::CRegistryKey(KeyStore::Root root, const QString& subKey, bool create) {
    auto key = std::make_unique<CKeyStoreKey>(root, subKey, create);
    if (!key->IsOpen())
        return;
    m_bCreatedNew = key->WasCreated();
    m_hKey = std::move(key);
}

CRegistryKey::~CRegistryKey() = default;

bool CRegistryKey::SetString(const QString& valueName, const QString& value) {
    if (!m_hKey)
        return false;
    return m_hKey->SetString(valueName, value);
}
