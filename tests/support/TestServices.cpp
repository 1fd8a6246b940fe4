/*
 * Reports the test services' temporary folder and what it holds, and names that folder from a
 * prefix.
 */
#include "support/TestServices.h"

#include <QDir>

QString CTestServices::TempFolder() const {
    // QTemporaryDir::path() has no trailing separator.
    return m_dir.path();
}

QStringList CTestServices::FileNames() const {
    return QDir(m_dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// QTemporaryDir replaces the trailing XXXXXX with random characters, so each instance gets a
// folder of its own.
CTestServices::CTestServices(const QString& namePrefix)
    : m_dir(QDir::tempPath() + QLatin1Char('/') + namePrefix + QLatin1String("XXXXXX")) {}
