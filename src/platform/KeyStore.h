#pragma once

#include <QString>

#include <memory>

class QSettings;

// Where the program's keys and profile live on a desktop without a registry: INI files under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), in the folder of the company
// name. Key paths use "\" between their parts, as registry keys do.
namespace KeyStore {

enum class Root {
    ClassesRoot, // file types and their commands: Classes.conf
};

// The user's configuration folder, without a trailing separator.
QString ConfigHome();
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), without a trailing separator.
QString DataHome();
// The folder of the company's files.
QString CompanyFolder();
// The file that holds a root's keys.
QString RootFile(Root root);
// The application's profile (the settings QSettings("Tarrow", "Quillon") names).
QString ProfileFile();
// The profile's settings store; the caller owns it.
std::unique_ptr<QSettings> OpenProfile();

inline constexpr const char* kCompany = "Tarrow";
inline constexpr const char* kApplication = "Quillon";

} // namespace KeyStore

// One open key of the key store.
class CKeyStoreKey {
public:
    // create: made when missing; else only an existing key is opened and IsOpen() tells.
    CKeyStoreKey(KeyStore::Root root, const QString& subKey, bool create);
    ~CKeyStoreKey();
    CKeyStoreKey(const CKeyStoreKey&) = delete;
    CKeyStoreKey& operator=(const CKeyStoreKey&) = delete;

    bool IsOpen() const { return m_settings != nullptr; }
    // Whether the key was new when it was opened.
    bool WasCreated() const { return m_bCreated; }
    // An empty name is the key's default value. False when the key is not open or the store
    // cannot be written.
    bool SetString(const QString& name, const QString& value);
    // Empty when absent.
    QString GetString(const QString& name) const;

    // The INI name a value of this key is stored under.
    static QString ValueKey(const QString& subKey, const QString& name);

private:
    std::unique_ptr<QSettings> m_settings;
    QString m_subKey;
    bool m_bCreated = false;
};
