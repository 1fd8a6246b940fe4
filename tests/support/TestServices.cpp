#include "support/TestServices.h"

#include <QDir>

CTestServices::CTestServices() : m_previous(&AppServices()) {
    SetAppServices(this);
}

CTestServices::CTestServices(const QString& namePrefix)
    : m_dir(QDir::tempPath() + QLatin1Char('/') + namePrefix + QLatin1String("XXXXXX")),
      m_previous(&AppServices()) {
    SetAppServices(this);
}

CTestServices::~CTestServices() {
    SetAppServices(m_previous);
}

QString CTestServices::TempFolder() const {
    // QTemporaryDir::path() has no trailing separator.
    return m_dir.path();
}

QStringList CTestServices::FileNames() const {
    return QDir(m_dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

CMessageBoxRecorder::CMessageBoxRecorder()
    : m_previous(SetMessageBoxHandler([this](const QString& text) {
          m_texts.append(text);
          m_captions.append(MessageBoxCaption());
      })) {}

CMessageBoxRecorder::~CMessageBoxRecorder() {
    SetMessageBoxHandler(std::move(m_previous));
}
