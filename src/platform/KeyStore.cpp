/*
 * Maps registry-style keys onto INI files under the user's XDG configuration folder. A key path
 * such as "Quillon.Document\shell" becomes the INI group "Quillon.Document/shell", and a value
 * name is appended to it, with "@" standing for the default value. CKeyStoreKey owns one QSettings
 * for its file, writes each changed value at once and syncs again when destroyed.
 */
#include "platform/KeyStore.h"

#include <QDir>
#include <QSettings>

namespace {

QString FolderFromEnvironment(const char* variable, const char* fallbackUnderHome) {
    QString folder = qEnvironmentVariable(variable);
    // freedesktop treats a relative XDG folder as unset, so fall back as if it were empty.
    if (!folder.startsWith(u'/'))
        folder = QDir::homePath() + u'/' + QLatin1String(fallbackUnderHome);
    // Trailing slashes are stripped but a lone "/" is kept, so "/home/u/.config//" becomes
    // "/home/u/.config".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// Registry key paths use "\"; the INI groups use "/". The default value has the name "@".
QString GroupOf(const QString& subKey) {
    QString group = subKey;
    group.replace(u'\\', u'/');
    return group;
}

} // namespace

namespace KeyStore {

QString ConfigHome() {
    return FolderFromEnvironment("XDG_CONFIG_HOME", ".config");
}

QString DataHome() {
    return FolderFromEnvironment("XDG_DATA_HOME", ".local/share");
}

QString CompanyFolder() {
    return ConfigHome() + u'/' + QLatin1String(kCompany);
}

QString RootFile(Root) {
    return CompanyFolder() + QStringLiteral("/Classes.conf");
}

QString ProfileFile() {
    return CompanyFolder() + u'/' + QLatin1String(kApplication) + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> OpenProfile() {
    return std::make_unique<QSettings>(ProfileFile(), QSettings::IniFormat);
}

} // namespace KeyStore

QString CKeyStoreKey::ValueKey(const QString& subKey, const QString& name) {
    // For example, subKey "Quillon.Document\shell" and an empty name give
    // "Quillon.Document/shell/@".
    return GroupOf(subKey) + u'/' + (name.isEmpty() ? QStringLiteral("@") : name);
}

CKeyStoreKey::CKeyStoreKey(KeyStore::Root root, const QString& subKey, bool create)
    : m_subKey(subKey) {
    if (subKey.isEmpty())
        return;
    auto settings = std::make_unique<QSettings>(KeyStore::RootFile(root), QSettings::IniFormat);
    settings->beginGroup(GroupOf(subKey));
    // A group counts as existing only when it holds a value or a child group.
    const bool exists = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
    settings->endGroup();
    // Without the store the key stays closed, so every later SetString returns false and every
    // GetString returns an empty string.
    if (!exists && !create)
        return;
    m_bCreated = !exists;
    m_settings = std::move(settings);
}

CKeyStoreKey::~CKeyStoreKey() {
    if (m_settings)
        m_settings->sync();
}

bool CKeyStoreKey::SetString(const QString& name, const QString& value) {
    if (!m_settings)
        return false;
    const QString key = ValueKey(m_subKey, name);
    // The same value again costs no write (and no disk flush) at each start.
    const QVariant current = m_settings->value(key);
    if (current.isValid() && current.toString() == value)
        return true;
    m_settings->setValue(key, value);
    m_settings->sync();
    // The sync above makes the status reflect this write.
    return m_settings->status() == QSettings::NoError;
}

QString CKeyStoreKey::GetString(const QString& name) const {
    if (!m_settings)
        return QString();
    return m_settings->value(ValueKey(m_subKey, name)).toString();
}
